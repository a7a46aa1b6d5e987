#pragma once
// Server replies of the mail wire, judged only when complete.
//
// SMTP mode: a reply is one or more lines; "250-..." lines continue it and the first line whose
// fourth character is not "-" ends it, however the bytes were split over reads. Line mode (POP3):
// every line is a reply. Lines end with LF, CR LF or CR; the reply's text keeps them as received.
//
// Limits: a line of at most MaxLineBytes, a reply of at most MaxReplyLines lines; beyond them the
// reader stops with an error and takes nothing more.
#include <QByteArray>
#include <QList>
#include <QString>

namespace Mail {

struct Reply {
    QByteArray text;              // the whole reply as received, line ends included
    QList<QByteArray> lines;      // without line ends
    QByteArray code() const { return text.left(3); }
    int number() const;           // the code as a number, 0 when it is not one
    bool positive() const { return number() >= 200 && number() < 400; }
};

class ReplyReader {
public:
    enum Mode { Smtp, Line };
    static constexpr int MaxLineBytes = 4096;
    static constexpr int MaxReplyLines = 512;

    explicit ReplyReader(Mode mode = Smtp) : m_mode(mode) {}
    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }

    // Takes received bytes; false once a limit has broken (see error()).
    bool feed(const QByteArray& bytes);
    bool hasReply() const { return !m_ready.isEmpty(); }
    Reply take();
    QString error() const { return m_error; }
    // Forgets partial and complete replies (a new connection).
    void clear();

private:
    void lineDone();

    Mode m_mode;
    QByteArray m_line;            // the line being read, with its line end so far
    bool m_pendingCr = false;
    Reply m_current;
    QList<Reply> m_ready;
    QString m_error;
};

} // namespace Mail
