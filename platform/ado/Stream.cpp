/*
 * Holds a stream as one byte array with a byte position, so binary and text calls share the same
 * contents and differ in how the bytes become values. Reads, writes, loads, saves and copies need
 * Open first; type and charset may be set before it and outlast both Open and Close. Reading and
 * writing start at the position and move it past the bytes used, a load puts it back to 0, and a
 * save leaves it alone. The position stays between 0 and the size, which the pointer arithmetic
 * below relies on.
 */
#include "Stream.h"
#include "AtomicFile.h"
#include "Text1252.h"
#include "VbError.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ADODB {

namespace {
const QString kStreamSource = QStringLiteral("ADODB.Stream");

// Does not return, so code after a failed check needs no else branch or return value.
[[noreturn]] void fail(long number, const QString& text) { VBA::Raise(number, kStreamSource, text); }

QStringConverter::Encoding encodingOf(const QString& charset)
{
    const QString c = charset.toLower();
    if (c == u"unicode" || c == u"utf-16" || c == u"utf-16le") return QStringConverter::Utf16LE;
    if (c == u"utf-8") return QStringConverter::Utf8;
    if (c == u"iso-8859-1" || c == u"latin1") return QStringConverter::Latin1;
    return QStringConverter::System;   // not used: windows-1252 is handled apart
}

// One character at the start of `b` and the bytes it takes; a broken or cut sequence is U+FFFD
// and takes the bytes that belong to it (at least one).
std::pair<char32_t, qsizetype> utf8At(QByteArrayView b)
{
    const auto byte = [&](qsizetype i) { return uchar(b[i]); };
    const uchar lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    qsizetype length;
    char32_t code;
    uchar low = 0x80, high = 0xBF;   // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; code = lead & 0x0F;
        // E0 with a second byte below A0 would spell a character that fits in two bytes, and ED
        // with one above 9F would spell a surrogate; neither is valid UTF-8.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; code = lead & 0x07;
        // F0 below 90 would be an overlong form, and F4 above 8F would pass U+10FFFF, the last
        // code point.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // A continuation byte without a lead, C0, C1 and F5 upwards cannot start a character. One
        // byte is still taken, so the caller's loop moves on.
        return {0xFFFD, 1};
    }
    for (qsizetype i = 1; i < length; ++i) {
        if (i >= b.size()) return {0xFFFD, i};
        const uchar c = byte(i);
        // The offending byte is not taken, as it may start the next character: E2 41 gives U+FFFD
        // for one byte, then "A".
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return {0xFFFD, i};
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
        code = (code << 6) | (c & 0x3F);
    }
    return {code, length};
}

// One UTF-16LE character: a surrogate pair takes four bytes, a lone surrogate or a last odd
// byte reads as U+FFFD.
std::pair<char32_t, qsizetype> utf16At(QByteArrayView b)
{
    if (b.size() < 2) return {0xFFFD, b.size()};
    const char16_t u = char16_t(uchar(b[0]) | (uchar(b[1]) << 8));
    // Bytes 3D D8 00 DE give the pair D83D DE00, which is U+1F600. A high surrogate without its
    // partner falls through and takes two bytes, so the unit after it is read on its own.
    if (QChar::isHighSurrogate(u) && b.size() >= 4) {
        const char16_t v = char16_t(uchar(b[2]) | (uchar(b[3]) << 8));
        if (QChar::isLowSurrogate(v)) return {QChar::surrogateToUcs4(u, v), 4};
    }
    if (QChar::isSurrogate(u)) return {0xFFFD, 2};
    return {u, 2};
}

bool is1252(const QString& charset)
{
    // The ASCII names share the windows-1252 path, whose lower half is ASCII.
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
    // An empty string counts as no source, like an omitted argument.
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
    // Allowed at position 0 with contents in place: text can be written, the position set to 0 and
    // the type changed to binary to read the encoded bytes.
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
    // A negative count means the rest, and a count past the end is cut to what is left.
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
    // Grows by just the part that runs past the end, so no byte stays unset: with 10 bytes,
    // position 8 and 5 to write, the size becomes 13 and bytes 8 to 12 are overwritten.
    if (m_pos + bytes.size() > m_data.size()) m_data.resize(m_pos + bytes.size());
    std::copy(bytes.begin(), bytes.end(), m_data.begin() + m_pos);
    m_pos += bytes.size();
}

QString Stream::ReadText(long numChars)
{
    requireOpen();
    if (m_type != adTypeText)
        fail(adErrIllegalOperation, QStringLiteral("Operation is not allowed in this context."));
    const QByteArrayView rest(m_data.constData() + m_pos, m_data.size() - m_pos);
    const qsizetype wanted = numChars >= 0 ? qsizetype(numChars) : rest.size();   // adReadAll, adReadLine: to the end
    if (is1252(m_charset) || encodingOf(m_charset) == QStringConverter::Latin1) {
        // One byte is one character in these charsets, so the character count serves as a byte
        // count.
        const qsizetype n = std::min(wanted, rest.size());
        const QByteArray bytes = rest.first(n).toByteArray();
        m_pos += n;
        return is1252(m_charset) ? VBA::Cp1252::decode(bytes) : QString::fromLatin1(bytes);
    }
    // Character by character, so the position stands right after the bytes of what was read
    // and every byte is used up once: a broken sequence reads as U+FFFD.
    const bool utf16 = encodingOf(m_charset) == QStringConverter::Utf16LE;
    qsizetype at = 0;
    if (m_pos == 0) {   // a byte-order mark is skipped at the start of the stream only
        if (utf16 && rest.startsWith("\xff\xfe")) at = 2;
        if (!utf16 && rest.startsWith("\xef\xbb\xbf")) at = 3;
    }
    QString text;
    // The limit counts UTF-16 units, and a character is not split: asked for one, a character
    // outside the basic plane comes back as its two units. A skipped byte-order mark does not
    // count towards the limit but does move the position.
    while (at < rest.size() && text.size() < wanted) {
        const auto [code, length] = utf16 ? utf16At(rest.sliced(at)) : utf8At(rest.sliced(at));
        text += QChar::fromUcs4(code);
        at += length;
    }
    m_pos += at;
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
        // Writing "A" to an empty unicode stream leaves FF FE 41 00 and position 4. Later writes
        // find data there and add no second mark.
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
    // The file kind is checked before opening, since opening a FIFO can block until a writer
    // appears.
    if (!VBA::isRegularFile(fileName) || !f.open(QIODevice::ReadOnly))
        fail(adErrOpeningFile, QStringLiteral("File could not be opened: %1").arg(fileName));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        fail(adErrReadFile, QStringLiteral("File could not be read: %1").arg(fileName));
    // Replaced after the whole read succeeded, so a failed load keeps the old contents and
    // position.
    m_data = std::move(bytes);
    m_pos = 0;
}

void Stream::SaveToFile(const QString& fileName, SaveOptionsEnum options)
{
    requireOpen();
    // The whole buffer is saved, wherever the position stands.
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
    // Taken as a separate array, and the source position moved, before the target changes. A
    // stream copied to itself thus appends the copied bytes at its end.
    const QByteArray bytes = m_data.mid(m_pos, n);
    m_pos += n;
    if (dest->m_pos + bytes.size() > dest->m_data.size()) dest->m_data.resize(dest->m_pos + bytes.size());
    std::copy(bytes.begin(), bytes.end(), dest->m_data.begin() + dest->m_pos);
    dest->m_pos += bytes.size();
}

} // namespace ADODB
