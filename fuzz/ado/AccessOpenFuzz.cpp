// The Access-file opener on any file: a file opens (its tables listed and every row of each read)
// or raises a VBA::Error; never a crash. Files that are not the provider's own are refused, so the
// seeds are files the provider made, whose every page the fuzzer may change.
//
// Input: the bytes of a .mdb file.
#include "ADODB.h"
#include "Adox.h"
#include "VbError.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("in.mdb"));
    QFile::remove(path + QStringLiteral("-journal"));
    {
        QFile f(path);   // the fuzz input itself, not output of the suite
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        auto c = ADODB::Connection::create();
        c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode=Read;Data Source=") + path);
        auto catalog = ADOX::Catalog::create();
        catalog->setActiveConnection(c);
        for (int t = 0; t < catalog->Tables().Count() && t < 64; ++t) {
            try {
                auto rs = c->Execute(QStringLiteral("SELECT * FROM ") + ADOX::quoteAccessName(catalog->Tables().Item(t)->Name));
                for (int n = 0; !rs->EOF_() && n < 1000; ++n) {
                    for (long f = 0; f < rs->Fields()->Count(); ++f) (void)rs->Fields()->Item(int(f))->Value();
                    rs->MoveNext();
                }
            } catch (const VBA::Error&) {
            }
        }
        c->Close();
    } catch (const VBA::Error&) {
    }
    return 0;
}
