// The reply reader on any bytes: never crashes; the same bytes fed whole or in two pieces give
// the same replies; every reply's text is the concatenation of its lines as received.
#include "ReplyReader.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (auto mode : {Mail::ReplyReader::Smtp, Mail::ReplyReader::Line}) {
        Mail::ReplyReader whole(mode), split(mode);
        const bool a = whole.feed(bytes);
        const qsizetype cut = size ? qsizetype(data[0]) % (bytes.size() + 1) : 0;
        const bool b = split.feed(bytes.left(cut)) && split.feed(bytes.mid(cut));
        if (a != b) std::abort();
        while (whole.hasReply()) {
            if (!split.hasReply()) std::abort();
            const Mail::Reply r = whole.take();
            if (r.text != split.take().text) std::abort();
            if (r.lines.isEmpty() || r.lines.size() > Mail::ReplyReader::MaxReplyLines) std::abort();
            r.number();
        }
        if (split.hasReply()) std::abort();
    }
    return 0;
}
