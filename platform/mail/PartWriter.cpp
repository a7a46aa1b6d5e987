/*
 * Builds a MIME message as a stream of byte pieces handed to a sink callback. Output passes
 * through put(), which calls the sink and remembers a refusal, so a caller can issue a run of
 * calls and check ok() once at the end. The header methods only emit lines and do not check their
 * order; the caller must write a part's headers, then its data, then the next boundary.
 * mimeContent() puts a whole body together in that order, with base64() streaming the files.
 */
#include "PartWriter.h"
#include "AtomicFile.h"
#include "MailText.h"
#include "MessagePieces.h"
#include <QFile>

namespace Mail {

void PartWriter::put(const QByteArray& bytes) {
    // After a failure the sink is not called again, so nothing can follow a gap in the output.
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
        // Starting at start + width allows a piece of exactly `width` characters. Stopping above
        // start skips the blank that opens a continuation line; cutting there again would make no
        // progress.
        for (qsizetype i = start + width; i > start; --i)
            if (in[i] == ' ' || in[i] == '\t') {
                cut = i;
                break;
            }
        // A word longer than the width is not split: the line runs on to the next blank, or to the
        // end if there is none.
        if (cut < 0) {
            for (qsizetype i = start + width + 1; i < in.size(); ++i)
                if (in[i] == ' ' || in[i] == '\t') {
                    cut = i;
                    break;
                }
            if (cut < 0) break;
        }
        // With a width of 10, "Subject: one two" is cut at index 8 into "Subject:" and " one two".
        out += in.mid(start, cut - start) + "\r\n";
        start = cut;   // the blank begins the continuation line
    }
    return out + in.mid(start);
}

void PartWriter::header(const QString& name, const QString& value) {
    QString v = value;
    // A line end inside the value would start a new header line, so it is replaced before fold()
    // adds its own.
    for (QChar& c : v)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) c = QLatin1Char(' ');
    line(fold(singleByte(name + QStringLiteral(": ") + v)));
}

// Text from encodedWords() belongs here, because header() would turn the line ends between its
// words into blanks.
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
    // The empty line ends the part's header block, so the data must come next and no further
    // header can be added.
    line();
}

namespace {

// A name that goes between double quotation marks as it is: printable ASCII but the quote and
// the backslash.
bool plainName(const QString& name) {
    for (QChar c : name)
        if (c.unicode() < 32 || c.unicode() > 126 || c == QLatin1Char('"') || c == QLatin1Char('\\')) return false;
    return true;
}

// The value of an extended parameter (UTF-8, then %XX for every byte but letters, digits and
// "-._"), cut into pieces of at most `width` characters that never split a %XX.
QList<QByteArray> extendedValue(const QString& name, int width) {
    // The charset prefix counts toward the width of the first piece, leaving 53 of 60 characters
    // for the name. An "é" takes six of them, as %C3%A9.
    QList<QByteArray> pieces{"UTF-8''"};
    for (const char ch : name.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        QByteArray unit;
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_')
            unit = QByteArray(1, char(b));
        else
            unit = '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        // The check is made for a whole unit, so a %XX moves to the next piece complete, though
        // the bytes of one character may fall into two pieces.
        if (pieces.last().size() + unit.size() > width) pieces << QByteArray();
        pieces.last() += unit;
    }
    return pieces;
}

} // namespace

void PartWriter::attachmentHeaders(const QString& fileName, const QString& contentType, const QString& contentId) {
    const bool plain = plainName(fileName);
    line(QStringLiteral("Content-Type: %1;").arg(contentType));
    if (plain) {
        line(QStringLiteral("\tname=\"%1\"").arg(fileName));
    } else {
        // Readers that know no extended parameters find the name as encoded words in name=.
        const QString charset = headerCharset(fileName);
        // An ASCII name gets here when it holds a quotation mark, a backslash or a control
        // character. headerCharset() then returns nothing, and UTF-8 serves as the label.
        QString words = encodedWords(fileName, charset.isEmpty() ? QStringLiteral("UTF-8") : charset);
        line(QStringLiteral("\tname=\"%1\"").arg(words));   // folded between its words
    }
    line(QByteArray("Content-Transfer-Encoding: base64"));
    line(QByteArray("Content-Disposition: attachment;"));
    if (plain) {
        line(QStringLiteral("\tfilename=\"%1\"").arg(fileName));
    } else {
        const QList<QByteArray> pieces = extendedValue(fileName, 60);
        if (pieces.size() == 1) line("\tfilename*=" + pieces[0]);
        else
            for (qsizetype i = 0; i < pieces.size(); ++i)
                line("\tfilename*" + QByteArray::number(i) + "*=" + pieces[i] + (i + 1 < pieces.size() ? ";" : ""));
    }
    if (!contentId.isEmpty()) line(QStringLiteral("Content-ID: <%1>").arg(contentId));
    line();
}

bool PartWriter::mimeContent(const QString& subtype, const QString& text, const QList<QPair<QString, QString>>& files,
                             const QDateTime& when, QString* unreadable) {
    const QByteArray body = encodeBase64Lines(text.toUtf8());
    if (files.isEmpty()) {
        textPartHeaders(subtype, QStringLiteral("utf-8"), QStringLiteral("base64"));
        raw(body);
        return m_ok;
    }
    // The same boundary must be declared in the header and used between the parts. It cannot occur
    // in the encoded data, because Base64 has no "-" or "_".
    const QString b = makeBoundary(when);
    multipartHeader(QStringLiteral("mixed"), b);
    line(QByteArray("This is a multi-part message in MIME format."));
    line();
    boundary(b);
    textPartHeaders(subtype, QStringLiteral("utf-8"), QStringLiteral("base64"));
    raw(body);
    for (const auto& [path, name] : files) {
        QFile file(path);
        // The file is opened before its boundary and headers are written, so one that cannot be
        // opened leaves no empty part behind. Parts already sent stay in the sink.
        const bool readable = VBA::isRegularFile(path) && file.open(QIODevice::ReadOnly);
        if (readable) {
            line();
            boundary(b);
            attachmentHeaders(name, contentTypeOf(name, QStringLiteral("application/octet-stream")));
        }
        if (!readable || !base64(file)) {
            if (unreadable) *unreadable = path;
            return false;
        }
    }
    line();
    boundary(b, true);
    return m_ok;
}

bool PartWriter::base64(QIODevice& in, const std::function<bool()>& afterBlock) {
    while (m_ok) {
        const QByteArray block = in.read(Base64Block);
        if (block.isEmpty()) {
            // An empty read means either the end or an error, and atEnd() tells them apart. An
            // empty file therefore succeeds and writes nothing.
            if (!in.atEnd()) {
                m_ok = false;
                m_error = in.errorString();
            }
            break;
        }
        // A full block is a multiple of 57 bytes, so it ends on a full line without padding and
        // the next block continues the same Base64 stream.
        put(encodeBase64Lines(block));
        if (m_ok && afterBlock && !afterBlock()) {
            m_ok = false;
            if (m_error.isEmpty()) m_error = QStringLiteral("writing stopped");
        }
        // A short block at the end saves one more read. A file that is an exact multiple of the
        // block size ends through the empty read above.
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
        // 45 bytes make 15 groups, so a full line is "M" and 60 characters. Only these data lines
        // are written, with no begin or end line.
        put(uuEncodeLine(block) + "\r\n");
        // For 4500 bytes, which make 100 lines, the callback runs twice.
        if (++lines % 50 == 0 && m_ok && afterLines && !afterLines()) {
            m_ok = false;
            if (m_error.isEmpty()) m_error = QStringLiteral("writing stopped");
        }
    }
    return m_ok;
}

} // namespace Mail
