// The FTP readers on any bytes: replies, passive answers and listings of every form give a value
// or nothing, never a crash or a loop; names stay within the line limit.
#include "FtpWire.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Net::Ftp::ReplyReader reader;
    const qsizetype half = bytes.size() / 2;
    if (reader.feed(bytes.left(half)) && reader.feed(bytes.mid(half))) {
        while (reader.hasReply()) {
            const Net::Ftp::Reply r = reader.take();
            if (r.code < 100 || r.code > 999 || r.text.size() > Net::Ftp::ReplyReader::kMaxReply + 8200) std::abort();
        }
    }
    (void)Net::Ftp::parsePasv(bytes);
    (void)Net::Ftp::parseEpsv(bytes);
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    for (bool mlsd : {true, false}) {
        for (const Net::Ftp::Entry& e : Net::Ftp::parseListing(bytes, mlsd, now, 1000))
            if (e.name.isEmpty() || e.name.size() > Net::Ftp::ReplyReader::kMaxLine || e.size < 0) std::abort();
    }
    const QString text = QString::fromLatin1(bytes.left(64));
    (void)Net::Ftp::wildcardMatch(text, QString::fromLatin1(bytes.mid(64, 512)));
    return 0;
}
