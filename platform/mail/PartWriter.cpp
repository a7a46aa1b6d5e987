#include "PartWriter.h"
#include "MailText.h"

namespace Mail {

void PartWriter::put(const QByteArray& bytes) {
    if (!m_ok) return;
    if (!m_sink(bytes)) {
        m_ok = false;
        if (m_error.isEmpty()) m_error = QStringLiteral("writing stopped");
    }
}

void PartWriter::raw(const QByteArray& bytes) { put(bytes); }
void PartWriter::line(const QByteArray& text) { put(text + "\r\n"); }
void PartWriter::line(const QString& text) { line(singleByte(text)); }

QByteArray PartWriter::fold(const QByteArray& in, int width) {
    if (in.size() <= width) return in;
    QByteArray out;
    qsizetype start = 0;
    while (in.size() - start > width) {
        // the last blank within the width, not at the start of the piece
        qsizetype cut = -1;
        for (qsizetype i = start + width; i > start; --i)
            if (in[i] == ' ' || in[i] == '\t') {
                cut = i;
                break;
            }
        if (cut < 0) {
            for (qsizetype i = start + width + 1; i < in.size(); ++i)
                if (in[i] == ' ' || in[i] == '\t') {
                    cut = i;
                    break;
                }
            if (cut < 0) break;
        }
        out += in.mid(start, cut - start) + "\r\n";
        start = cut;   // the blank begins the continuation line
    }
    return out + in.mid(start);
}

void PartWriter::header(const QString& name, const QString& value) {
    QString v = value;
    for (QChar& c : v)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) c = QLatin1Char(' ');
    line(fold(singleByte(name + QStringLiteral(": ") + v)));
}

void PartWriter::foldedHeader(const QString& name, const QString& value) { line(singleByte(name + QStringLiteral(": ") + value)); }

void PartWriter::boundary(const QString& b, bool last) { line(QStringLiteral("--") + b + (last ? QStringLiteral("--") : QString())); }

void PartWriter::multipartHeader(const QString& subtype, const QString& b) {
    line(QStringLiteral("Content-Type: multipart/%1;").arg(subtype));
    line(QStringLiteral("\tboundary=\"%1\"").arg(b));
    line();
}

void PartWriter::textPartHeaders(const QString& subtype, const QString& charset, const QString& transferEncoding) {
    line(QStringLiteral("Content-Type: text/%1;").arg(subtype));
    line(QStringLiteral("\tcharset=\"%1\"").arg(charset));
    line(QStringLiteral("Content-Transfer-Encoding: ") + transferEncoding);
    line();
}

void PartWriter::attachmentHeaders(const QString& fileName, const QString& contentType, const QString& contentId) {
    line(QStringLiteral("Content-Type: %1;").arg(contentType));
    line(QStringLiteral("\tname=\"%1\"").arg(fileName));
    line(QByteArray("Content-Transfer-Encoding: base64"));
    line(QByteArray("Content-Disposition: attachment;"));
    line(QStringLiteral("\tfilename=\"%1\"").arg(fileName));
    if (!contentId.isEmpty()) line(QStringLiteral("Content-ID: <%1>").arg(contentId));
    line();
}

bool PartWriter::base64(QIODevice& in, const std::function<bool()>& afterBlock) {
    while (m_ok) {
        const QByteArray block = in.read(Base64Block);
        if (block.isEmpty()) {
            if (!in.atEnd()) {
                m_ok = false;
                m_error = in.errorString();
            }
            break;
        }
        put(encodeBase64Lines(block));
        if (m_ok && afterBlock && !afterBlock()) {
            m_ok = false;
            if (m_error.isEmpty()) m_error = QStringLiteral("writing stopped");
        }
        if (block.size() < Base64Block && in.atEnd()) break;
    }
    return m_ok;
}

bool PartWriter::uu(QIODevice& in, const std::function<bool()>& afterLines) {
    int lines = 0;
    while (m_ok) {
        const QByteArray block = in.read(UULineBytes);
        if (block.isEmpty()) {
            if (!in.atEnd()) {
                m_ok = false;
                m_error = in.errorString();
            }
            break;
        }
        put(uuEncodeLine(block) + "\r\n");
        if (++lines % 50 == 0 && m_ok && afterLines && !afterLines()) {
            m_ok = false;
            if (m_error.isEmpty()) m_error = QStringLiteral("writing stopped");
        }
    }
    return m_ok;
}

} // namespace Mail
