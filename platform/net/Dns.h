#pragma once
// A small DNS client over UDP: query datagrams, one exchange with one server, and a reply
// parser for A, PTR and MX answers.
//
// exchange() asks from a fresh socket (so the system picks a random source port) and takes a
// datagram as the reply only when it comes from the asked server and port, carries the query's
// ID with QR set, echoes the question and has RCODE 0 (answers) or 3 (no such name); anything
// else is ignored until the time-out. Queries carry a random ID (randomId()).
//
// The parser reads at most MaxMessageBytes, follows compression pointers (each offset once, so a
// loop ends the name) and refuses names beyond 255 bytes; a record cut short by the end of the
// datagram ends the answer list, keeping what was read before it.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

namespace Net::Dns {

enum Type : quint16 { A = 1, PTR = 12, MX = 15 };
enum Rcode { NoError = 0, NameError = 3 };
constexpr int MaxMessageBytes = 4096;

quint16 randomId();

// The label form of `name` (without the final zero byte). Labels of 1 to 63 bytes; an empty name
// or "." gives nothing. False for an empty label inside the name, a longer label or more than
// 255 bytes in all.
std::optional<QByteArray> encodeName(const QString& name);
// A standard query (RD set, one question of class IN); nothing when the name cannot be encoded.
std::optional<QByteArray> buildQuery(quint16 id, const QString& name, quint16 type);

// Reads the name at `pos` of `message`; `pos` then points after it (after the pointer that ended
// it). False when the name runs past the end, loops or is longer than 255 bytes.
bool readName(const QByteArray& message, int& pos, QString& name);

struct Record {
    QString owner;
    quint16 type = 0;
    quint16 klass = 0;
    quint32 ttl = 0;
    QByteArray data;            // RDATA as received
    quint16 preference = 0;     // MX
    QString target;             // MX exchange, PTR name
    QHostAddress address;       // A
};

struct Message {
    quint16 id = 0;
    bool response = false;
    bool truncated = false;
    int rcode = 0;
    QString question;
    quint16 qtype = 0;
    QList<Record> answers;
};

// Nothing (and `error`) when the header or the question cannot be read.
std::optional<Message> parse(const QByteArray& bytes, QString* error = nullptr);

// Sends `query` to server:port and waits up to `timeoutMs` for its reply (see above). Empty with
// `error` on a refused address, a failed send or no reply in time; `sent` tells the last two apart.
QByteArray exchange(const QHostAddress& server, quint16 port, const QByteArray& query, int timeoutMs, QString* error = nullptr,
                    bool* sent = nullptr);

// The name of a reverse look-up of an IPv4 address ("1.0.0.127.in-addr.arpa").
QString reverseName(const QHostAddress& address);

} // namespace Net::Dns
