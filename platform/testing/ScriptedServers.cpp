/*
 * Two loopback servers pass what they receive to a test's callback and send back what it returns.
 * The TCP one works by signals in its creator's thread: bytes gather in a buffer per connection,
 * are cut at CR LF and answered through write, which splits a reply at Pause. The UDP one keeps
 * its sockets in a Worker living in a second thread. Its constructor and destructor block on that
 * thread, and a mutex guards the recorded queries, which the test reads from its own thread.
 */
#include "ScriptedServers.h"
#include <QMutex>
#include <QNetworkDatagram>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace TestSupport {

ScriptedTcpServer::ScriptedTcpServer(QByteArray greeting, Responder respond)
    : m_server(new QTcpServer(this)), m_greeting(std::move(greeting)), m_respond(std::move(respond)) {
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            const int number = ++connections;
            m_clients << s;
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, this, [this, s, number, buffer] {
                const QByteArray bytes = s->readAll();
                received += bytes;
                *buffer += bytes;
                qsizetype end;
                // A read may end in mid-line or hold several lines: after "A\r\nB" the line "A" is
                // answered and "B" waits in the buffer for the next read.
                while ((end = buffer->indexOf("\r\n")) >= 0) {
                    const QByteArray line = buffer->left(end);
                    buffer->remove(0, end + 2);
                    lines << line;
                    bool close = false;
                    const QByteArray answer = m_respond ? m_respond(line, number, close) : QByteArray();
                    if (!answer.isEmpty()) write(s, answer);
                    if (close) {
                        s->flush();
                        s->disconnectFromHost();
                        // Lines still in the buffer after a close get no answer.
                        return;
                    }
                }
            });
            if (!m_greeting.isEmpty()) write(s, m_greeting);
        }
    });
}

ScriptedTcpServer::~ScriptedTcpServer() {
    for (const auto& c : m_clients)
        if (c) c->abort();
}

quint16 ScriptedTcpServer::port() const { return m_server->serverPort(); }

void ScriptedTcpServer::write(QTcpSocket* s, const QByteArray& bytes) {
    const qsizetype pause = bytes.indexOf(Pause);
    if (pause < 0) {
        s->write(bytes);
        return;
    }
    s->write(bytes.left(pause));
    s->flush();
    // The socket may be gone when the timer fires. The rest goes through write again, so each
    // further Pause byte adds another 30 ms.
    QPointer<QTcpSocket> guard(s);
    const QByteArray rest = bytes.mid(pause + 1);
    QTimer::singleShot(30, this, [this, guard, rest] {
        if (guard) write(guard, rest);
    });
}

struct ScriptedUdpServer::Worker : QObject {
    QUdpSocket* socket = nullptr;
    QUdpSocket* other = nullptr;
    Responder respond;
    mutable QMutex mutex;
    QList<QByteArray> queries;
};

ScriptedUdpServer::ScriptedUdpServer(Responder respond) : m_thread(new QThread), m_worker(new Worker) {
    m_worker->respond = std::move(respond);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    Worker* w = m_worker;
    // The sockets must be created in the thread that uses them, and blocking here means m_port is
    // set before the constructor returns.
    QMetaObject::invokeMethod(
        w,
        [w, this] {
            w->socket = new QUdpSocket(w);
            w->other = new QUdpSocket(w);
            w->socket->bind(QHostAddress::LocalHost, 0);
            w->other->bind(QHostAddress::LocalHost, 0);
            m_port = w->socket->localPort();
            QObject::connect(w->socket, &QUdpSocket::readyRead, w, [w] {
                while (w->socket->hasPendingDatagrams()) {
                    const QNetworkDatagram d = w->socket->receiveDatagram();
                    {
                        // Released before respond runs, so a callback can call queries() without a
                        // deadlock.
                        QMutexLocker lock(&w->mutex);
                        w->queries << d.data();
                    }
                    for (const Answer& a : w->respond(d.data()))
                        (a.fromOtherPort ? w->other : w->socket)->writeDatagram(a.datagram, d.senderAddress(), d.senderPort());
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

ScriptedUdpServer::~ScriptedUdpServer() {
    // The worker is deleted in its own thread, whose event loop must still run for this call, so
    // quit comes after.
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QList<QByteArray> ScriptedUdpServer::queries() const {
    QMutexLocker lock(&m_worker->mutex);
    return m_worker->queries;
}

} // namespace TestSupport
