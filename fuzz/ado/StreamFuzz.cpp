// Stream file loading: any file loads as binary and reads back as text in every character set
// the streams know, or raises a VBA::Error; nothing crashes.
#include "ADODB.h"
#include "VbError.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace ADODB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.bin"));
    {
        QFile f(path);   // the fuzz input itself, not output of the suite
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        auto bin = Stream::create();
        bin->setType(adTypeBinary);
        bin->Open();
        bin->LoadFromFile(path);
        if (bin->Size() != (long long)size) std::abort();
        if (size && bin->Read().bytes() != bytes) std::abort();
    } catch (const VBA::Error&) {
        std::abort();   // a regular file always loads
    }
    for (const char* charset : {"windows-1252", "iso-8859-1", "utf-8", "unicode", "us-ascii"}) {
        try {
            auto text = Stream::create();
            text->setType(adTypeText);
            text->setCharset(QString::fromLatin1(charset));
            text->Open();
            text->LoadFromFile(path);
            const QString all = text->ReadText();
            text->setPosition(0);
            while (!text->EOS()) text->ReadText(7);
            text->setPosition(0);
            text->ReadText(adReadLine);
            text->setPosition(0);
            text->WriteText(all);
        } catch (const VBA::Error&) {
        }
    }
    return 0;
}
