#pragma once
// Scripted loopback servers for the network tests: a TCP server that answers each received line
// through a callback, and a UDP server that answers each datagram.
//
// Both listen on 127.0.0.1 at a free port. The TCP server runs in the test's thread, so it answers
// while the code under test waits in its event loop; a TCP answer may hold Pause bytes: the text
// before one is written at once, the rest 30 ms later (a reply split over reads). The UDP server
// runs in a thread of its own, so it also answers code that blocks without an event loop.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class QThread;

namespace TestSupport {

class ScriptedTcpServer : public QObject {
public:
    static constexpr char Pause = '\x01';
    // `respond` gets each line without its CR LF and the connection's number (from 1); an empty
    // answer sends nothing; `close` set closes the connection after the answer.
    using Responder = std::function<QByteArray(const QByteArray& line, int connection, bool& close)>;

    ScriptedTcpServer(QByteArray greeting, Responder respond);
    ~ScriptedTcpServer() override;
    quint16 port() const;

    QList<QByteArray> lines;   // every line received, in order, all connections
    QByteArray received;       // every byte received
    int connections = 0;

private:
    void write(QTcpSocket* s, const QByteArray& bytes);

    QTcpServer* m_server;
    QByteArray m_greeting;
    Responder m_respond;
    QList<QPointer<QTcpSocket>> m_clients;
};

class ScriptedUdpServer : public QObject {
public:
    struct Answer {
        QByteArray datagram;
        bool fromOtherPort = false;   // sent from another socket (a stranger)
    };
    using Responder = std::function<QList<Answer>(const QByteArray& query)>;

    explicit ScriptedUdpServer(Responder respond);
    ~ScriptedUdpServer() override;
    quint16 port() const { return m_port; }
    QList<QByteArray> queries() const;

private:
    struct Worker;
    QThread* m_thread;
    Worker* m_worker;
    quint16 m_port = 0;
};

} // namespace TestSupport
