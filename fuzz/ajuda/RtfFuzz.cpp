// The rich-text reader on any bytes: a document or error 321, never a crash; the document
// written back reads to the same plain text, and writing that again gives the same bytes.
#include "../FuzzGui.h"
#include "RtfCodec.h"
#include "VbError.h"
#include <QTextDocument>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument doc;
    try {
        Ajuda::readRtf(bytes, doc);
    } catch (const VBA::Error& e) {
        if (e.Number() != Ajuda::errInvalidFileFormat) std::abort();
        return 0;
    }
    const QByteArray written = Ajuda::writeRtf(doc);
    QTextDocument back;
    Ajuda::readRtf(written, back);
    if (back.toRawText() != doc.toRawText()) std::abort();
    if (Ajuda::writeRtf(back) != written) std::abort();
    return 0;
}
