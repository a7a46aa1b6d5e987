// The registry store reader on any bytes: never crashes; every section it reports can be opened
// by its own path and gives back the values it listed.
#include "UserRegistry.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/hkcu.ini");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(bytes);
    }
    Win32::RegistryKey::setFile(path);
    const auto sections = Win32::detail::parseRegistryStore(bytes);
    for (const auto& s : sections) {
        const auto key = Win32::RegistryKey::openCurrentUser(s.path);
        if (!key) std::abort();
        for (const auto& [name, value] : s.values)
            if (key->value(name) != value) std::abort();
    }
    Win32::RegistryKey::openCurrentUser(QString::fromUtf8(bytes.left(64)));
    return 0;
}
