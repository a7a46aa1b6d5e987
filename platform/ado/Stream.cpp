#include "Stream.h"
#include "AtomicFile.h"
#include "Text1252.h"
#include "VbError.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ADODB {

namespace {
const QString kSource = QStringLiteral("ADODB.Stream");

[[noreturn]] void fail(long number, const QString& text) { VBA::Raise(number, kSource, text); }

QStringConverter::Encoding encodingOf(const QString& charset)
{
    const QString c = charset.toLower();
    if (c == u"unicode" || c == u"utf-16" || c == u"utf-16le") return QStringConverter::Utf16LE;
    if (c == u"utf-8") return QStringConverter::Utf8;
    if (c == u"iso-8859-1" || c == u"latin1") return QStringConverter::Latin1;
    return QStringConverter::System;   // not used: windows-1252 is handled apart
}

bool is1252(const QString& charset)
{
    const QString c = charset.toLower();
    return c == u"windows-1252" || c == u"ascii" || c == u"us-ascii";
}
} // namespace

StreamPtr Stream::create() { return StreamPtr(new Stream()); }

void Stream::requireOpen() const
{
    if (!m_open) fail(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

void Stream::Open(const VBA::Variant& source, ConnectModeEnum, StreamOpenOptionsEnum, const QString&, const QString&)
{
    if (m_open) fail(adErrObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    if (!source.isEmpty() && !(source.isString() && VBA::CStr(source).isEmpty()))
        fail(adErrFeatureNotAvailable, QStringLiteral("Object or provider is not capable of performing requested operation."));
    m_data.clear();
    m_pos = 0;
    m_open = true;
}

void Stream::Close()
{
    requireOpen();
    m_open = false;
    m_data.clear();
    m_pos = 0;
}

void Stream::setType(StreamTypeEnum t)
{
    if (t != adTypeBinary && t != adTypeText)
        fail(adErrInvalidArgument, QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."));
    if (m_open && m_pos != 0)
        fail(adErrInvalidArgument, QStringLiteral("Operation is not allowed in this context."));
    m_type = t;
}

void Stream::setCharset(const QString& c)
{
    if (m_open && m_pos != 0)
        fail(adErrInvalidArgument, QStringLiteral("Operation is not allowed in this context."));
    m_charset = c;
}

long long Stream::Size() const { requireOpen(); return m_data.size(); }
long long Stream::Position() const { requireOpen(); return m_pos; }

void Stream::setPosition(long long p)
{
    requireOpen();
    if (p < 0 || p > m_data.size())
        fail(adErrInvalidArgument, QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."));
    m_pos = p;
}

bool Stream::EOS() const { requireOpen(); return m_pos >= m_data.size(); }

void Stream::SetEOS()
{
    requireOpen();
    m_data.truncate(m_pos);
}

VBA::Variant Stream::Read(long numBytes)
{
    requireOpen();
    if (m_type != adTypeBinary)
        fail(adErrIllegalOperation, QStringLiteral("Operation is not allowed in this context."));
    if (m_pos >= m_data.size()) return VBA::Variant::Null();
    const long long avail = m_data.size() - m_pos;
    const long long n = numBytes < 0 ? avail : std::min<long long>(numBytes, avail);
    QByteArray out = m_data.mid(m_pos, n);
    m_pos += n;
    return VBA::Variant(out);
}

void Stream::Write(const VBA::Variant& buffer)
{
    requireOpen();
    if (m_type != adTypeBinary)
        fail(adErrIllegalOperation, QStringLiteral("Operation is not allowed in this context."));
    if (!buffer.isByteArray())
        fail(adErrInvalidArgument, QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."));
    const QByteArray bytes = buffer.bytes();
    if (m_pos + bytes.size() > m_data.size()) m_data.resize(m_pos + bytes.size());
    std::copy(bytes.begin(), bytes.end(), m_data.begin() + m_pos);
    m_pos += bytes.size();
}

QString Stream::ReadText(long numChars)
{
    requireOpen();
    if (m_type != adTypeText)
        fail(adErrIllegalOperation, QStringLiteral("Operation is not allowed in this context."));
    const QByteArray rest = m_data.mid(m_pos);
    QString text;
    if (is1252(m_charset)) {
        text = VBA::Cp1252::decode(rest);
    } else {
        QStringDecoder dec(encodingOf(m_charset));
        text = dec(rest);
    }
    if (numChars >= 0 && numChars < text.size()) text.truncate(numChars);
    // Advance by the bytes of what was read.
    long long used;
    if (is1252(m_charset) || encodingOf(m_charset) == QStringConverter::Latin1) used = text.size();
    else if (encodingOf(m_charset) == QStringConverter::Utf16LE) used = text.size() * 2;
    else used = text.toUtf8().size();
    m_pos = std::min<long long>(m_pos + used, m_data.size());
    return text;
}

void Stream::WriteText(const QString& text, StreamWriteEnum options)
{
    requireOpen();
    if (m_type != adTypeText)
        fail(adErrIllegalOperation, QStringLiteral("Operation is not allowed in this context."));
    QString t = text;
    if (options == adWriteLine) t += QStringLiteral("\r\n");
    QByteArray bytes;
    if (is1252(m_charset)) {
        bytes = VBA::Cp1252::encode(t);
    } else {
        if (m_data.isEmpty() && encodingOf(m_charset) == QStringConverter::Utf16LE)
            bytes = QByteArray("\xFF\xFE", 2);   // the byte-order mark a new unicode stream starts with
        QStringEncoder enc(encodingOf(m_charset));
        bytes += QByteArray(enc(t));
    }
    if (m_pos + bytes.size() > m_data.size()) m_data.resize(m_pos + bytes.size());
    std::copy(bytes.begin(), bytes.end(), m_data.begin() + m_pos);
    m_pos += bytes.size();
}

void Stream::LoadFromFile(const QString& fileName)
{
    requireOpen();
    QFile f(fileName);
    if (!VBA::isRegularFile(fileName) || !f.open(QIODevice::ReadOnly))
        fail(adErrOpeningFile, QStringLiteral("File could not be opened: %1").arg(fileName));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        fail(adErrReadFile, QStringLiteral("File could not be read: %1").arg(fileName));
    m_data = std::move(bytes);
    m_pos = 0;
}

void Stream::SaveToFile(const QString& fileName, SaveOptionsEnum options)
{
    requireOpen();
    if (options != adSaveCreateOverWrite && QFile::exists(fileName))
        fail(adErrWriteFile, QStringLiteral("Write to file failed: %1 already exists.").arg(fileName));
    // Written whole or not at all; a FIFO or a device is refused.
    if (!VBA::writeFileAtomically(fileName, m_data))
        fail(adErrWriteFile, QStringLiteral("Write to file failed: %1").arg(fileName));
}

void Stream::CopyTo(const StreamPtr& dest, long numChars)
{
    requireOpen();
    if (!dest) fail(adErrInvalidArgument, QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."));
    dest->requireOpen();
    const long long avail = m_data.size() - m_pos;
    const long long n = numChars < 0 ? avail : std::min<long long>(numChars, avail);
    const QByteArray bytes = m_data.mid(m_pos, n);
    m_pos += n;
    if (dest->m_pos + bytes.size() > dest->m_data.size()) dest->m_data.resize(dest->m_pos + bytes.size());
    std::copy(bytes.begin(), bytes.end(), dest->m_data.begin() + dest->m_pos);
    dest->m_pos += bytes.size();
}

} // namespace ADODB
