#pragma once
// Writes a message's pieces to a sink (the SMTP DATA writer, a buffer, a file): header lines
// folded at blanks, multipart boundaries, text parts, attachment part headers, and file data
// streamed in Base64 or UU.
//
// Every line ends with CR LF. The sink answers false to stop the writing; the writer then stays
// stopped (ok() false) and every later call does nothing. Files are read in blocks
// (Base64Block = 11400 bytes = 200 full lines, UU 45 bytes a line), never whole.
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace Mail {

class PartWriter {
public:
    using Sink = std::function<bool(const QByteArray&)>;
    static constexpr qint64 Base64Block = 11400;
    static constexpr qint64 UULineBytes = 45;

    explicit PartWriter(Sink sink) : m_sink(std::move(sink)) {}

    bool ok() const { return m_ok; }
    QString errorString() const { return m_error; }

    void raw(const QByteArray& bytes);
    void line(const QByteArray& text = {});          // text + CR LF
    void line(const QString& text);                  // its single-byte form + CR LF
    // "Name: value", folded before blanks so that lines keep to 78 characters where the value
    // allows; CR, LF and NUL in the value become blanks.
    void header(const QString& name, const QString& value);
    // A header line as given (already folded by the caller), CR, LF and NUL left to the caller.
    void foldedHeader(const QString& name, const QString& value);

    void boundary(const QString& boundary, bool last = false);   // "--b" or "--b--"
    // "Content-Type: multipart/<subtype>;" and a tab + boundary="..." and an empty line.
    void multipartHeader(const QString& subtype, const QString& boundary);
    // Content-Type text/<subtype>; charset, Content-Transfer-Encoding, an empty line.
    void textPartHeaders(const QString& subtype, const QString& charset, const QString& transferEncoding);
    // Content-Type (name), base64, attachment disposition (filename), optional Content-ID, empty line.
    // A name of printable ASCII goes between double quotation marks; any other is written as an
    // extended parameter (filename*=UTF-8''..., cut into numbered pieces when long) and, for
    // readers that know none, as encoded words in name="...".
    void attachmentHeaders(const QString& fileName, const QString& contentType, const QString& contentId = {});

    // Streams `in` to its end in Base64 lines; `afterBlock` runs after each block and may stop
    // the writing by answering false. False on a read failure (errorString) or a stop.
    bool base64(QIODevice& in, const std::function<bool()>& afterBlock = {});
    // Streams `in` as UU lines; `afterLines` runs after every 50th line.
    bool uu(QIODevice& in, const std::function<bool()>& afterLines = {});

    // The content of a message after its own headers: a text/<subtype> part of `text` in UTF-8
    // and Base64 when there are no files, else multipart/mixed (boundary of `when`) with that part
    // and one for each file (path, name as the part names it). False, with the path in
    // `unreadable`, when a file cannot be read.
    bool mimeContent(const QString& subtype, const QString& text, const QList<QPair<QString, QString>>& files,
                     const QDateTime& when, QString* unreadable);

    static QByteArray fold(const QByteArray& headerLine, int width = 78);

private:
    void put(const QByteArray& bytes);

    Sink m_sink;
    bool m_ok = true;
    QString m_error;
};

} // namespace Mail
