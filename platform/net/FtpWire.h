#pragma once
// The FTP wire's readers: control replies, passive-mode answers and listing lines (MLSD facts,
// LIST lines of Unix and DOS servers), and the "*"/"?" name patterns matched on our side.
// They take outside bytes: every reader has limits and answers "nothing" for what it cannot read.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace Net::Ftp {

struct Reply {
    int code = 0;          // three digits
    QByteArray text;       // every line of the reply, each ending in CR LF
    bool positivePreliminary() const { return code / 100 == 1; }
    bool positive() const { return code / 100 == 2; }
    bool intermediate() const { return code / 100 == 3; }
};

// Gathers control bytes into complete replies ("123 text", or "123-" ... up to "123 text").
class ReplyReader {
public:
    static constexpr int kMaxLine = 8192;
    static constexpr int kMaxReply = 65536;
    // False (see error) when the bytes break the protocol or the limits.
    bool feed(const QByteArray& bytes);
    bool hasReply() const { return !m_replies.isEmpty(); }
    Reply take() { return m_replies.takeFirst(); }
    QString error() const { return m_error; }
    void clear();

private:
    bool line(const QByteArray& l);
    QByteArray m_buffer;
    QList<Reply> m_replies;
    Reply m_open;
    bool m_inMulti = false;
    QString m_error;
};

// Port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply; the address is not used
// (data connections go to the control connection's peer).
std::optional<quint16> parsePasv(const QByteArray& text);
// Port of a "229 Entering Extended Passive Mode (|||port|)" reply.
std::optional<quint16> parseEpsv(const QByteArray& text);

struct Entry {
    QString name;
    bool directory = false;
    bool readOnly = false;
    bool link = false;
    qint64 size = 0;
    QDateTime modified;    // UTC; invalid when the server gave none
    QDateTime created;     // UTC; invalid when the server gave none
};

// One MLSD line ("type=file;size=3;modify=20240115103000; name"); nothing for "cdir"/"pdir"
// entries and unreadable lines.
std::optional<Entry> parseMlsdLine(const QByteArray& line);
// One LIST line of a Unix ("-rw-r--r-- 1 u g 3 Jan 15 10:30 name") or DOS ("01-15-24  10:30AM
// <DIR> name") server; `now` places dates given without a year. Nothing for "total" lines and
// unreadable ones.
std::optional<Entry> parseListLine(const QByteArray& line, const QDateTime& now);
// Splits a whole listing into lines (LF or CR LF) and reads each; at most `maxEntries`.
QList<Entry> parseListing(const QByteArray& data, bool mlsd, const QDateTime& now, int maxEntries = 100000);

// "*" any run of characters, "?" exactly one; everything else compares as it is.
bool wildcardMatch(const QString& pattern, const QString& name);

} // namespace Net::Ftp
