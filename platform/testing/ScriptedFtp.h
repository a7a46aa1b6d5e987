#pragma once
// A one-connection FTP server in a thread of its own, for clients that block their caller's
// thread: logs in anyone, has no FEAT, offers PASV (naming a foreign address, whose port is the
// server's own), keeps the data of a STOR, answers LIST with `listing` and RETR with `retr` run
// on the data socket followed by `finalReply`. Every command received is kept.
#include <QByteArray>
#include <QtGlobal>
#include <QList>
#include <functional>
#include <thread>

namespace TestSupport {

class ScriptedFtp {
public:
    ScriptedFtp(std::function<void(int dataFd)> retr, QByteArray finalReply, QByteArray listing = {});
    ~ScriptedFtp();   // waits for the client's QUIT or close
    quint16 port() const { return m_port; }
    // Sends `bytes` on a socket (for `retr`).
    static void send(int fd, const QByteArray& bytes);
    QList<QByteArray> commands;
    QByteArray stored;   // the data of the last STOR

private:
    static int listenOn(quint16& port);
    void run();
    std::function<void(int)> m_retr;
    QByteArray m_final, m_listing;
    int m_listen = -1, m_dataListen = -1;
    quint16 m_port = 0, m_dataPort = 0;
    std::thread m_thread;
};

} // namespace TestSupport
