#pragma once
// A small HTTP server on 127.0.0.1 for the updater's tests and benchmark, plain or TLS (with a
// certificate and key such as the test CA's): each path answers a scripted reply, sent whole,
// with its header split over two writes, cut short by a close, or stalled after some bytes.
// Every request's bytes are kept.
#include <QFile>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace UpdateTest {

struct Reply {
    enum Mode { Whole, SplitHeader, CloseEarly, Stall };
    QByteArray head;           // status line and header lines, without the empty line
    QByteArray body;
    Mode mode = Whole;
    qint64 bodyBytesSent = -1; // CloseEarly, Stall: how much of the body goes out

    static Reply ok(const QByteArray& body, const char* lengthName = "Content-Length") {
        return {"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n" + QByteArray(lengthName) + ": " +
                    QByteArray::number(body.size()),
                body};
    }
};

class HttpFixture : public QTcpServer {
public:
    explicit HttpFixture(const QString& certFile = {}, const QString& keyFile = {}) {
        if (!certFile.isEmpty()) {
            QFile c(certFile), k(keyFile);
            if (c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly)) {
                m_cert = QSslCertificate(c.readAll(), QSsl::Pem);
                m_key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
                if (m_key.isNull()) {
                    k.seek(0);
                    m_key = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
                }
                m_tls = true;
            }
        }
        listen(QHostAddress::LocalHost);
    }
    QString base() const {
        return QString(m_tls ? "https" : "http") + "://127.0.0.1:" + QString::number(serverPort());
    }
    QMap<QByteArray, Reply> routes;   // by path ("/versao.txt")
    QList<QByteArray> requests;       // whole request texts, in order

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(descriptor);
        QObject::connect(s, &QSslSocket::readyRead, s, [this, s] { read(s); });
        QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        if (m_tls) {
            s->setLocalCertificate(m_cert);
            s->setPrivateKey(m_key);
            QObject::connect(s, &QSslSocket::sslErrors, s, [s](const QList<QSslError>&) { s->abort(); });
            s->startServerEncryption();
        }
    }

private:
    void read(QSslSocket* s) {
        QByteArray& buffer = m_buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray request = buffer.left(end + 4);
        buffer.clear();
        requests << request;
        QByteArray target = request.split(' ').value(1);
        if (const qsizetype at = target.indexOf("://"); at >= 0) {
            const qsizetype slash = target.indexOf('/', at + 3);
            target = slash >= 0 ? target.mid(slash) : "/";
        }
        const auto it = routes.find(target);
        const Reply r = it == routes.end() ? Reply{"HTTP/1.0 404 Not Found\r\nContent-Length: 0", {}} : it.value();
        const QByteArray head = r.head + "\r\n\r\n";
        switch (r.mode) {
        case Reply::Whole:
            s->write(head + r.body);
            s->disconnectFromHost();
            break;
        case Reply::SplitHeader:
            s->write(head.left(head.size() / 2));
            s->flush();
            QTimer::singleShot(100, s, [s, head, r] {
                s->write(head.mid(head.size() / 2) + r.body);
                s->disconnectFromHost();
            });
            break;
        case Reply::CloseEarly:
            s->write(head + r.body.left(r.bodyBytesSent));
            s->disconnectFromHost();
            break;
        case Reply::Stall:
            s->write(head + r.body.left(r.bodyBytesSent));
            break;
        }
    }

    QMap<QSslSocket*, QByteArray> m_buffers;
    QSslCertificate m_cert;
    QSslKey m_key;
    bool m_tls = false;
};

} // namespace UpdateTest
