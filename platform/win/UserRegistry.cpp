/*
 * Keeps a per-user registry in one text file that is parsed whole for each open and rewritten
 * whole for each change. Opening a key copies its values into the RegistryKey, so a key already
 * open does not see later writes. Setting a value locks the store, parses it, changes one section
 * in memory and replaces the file. Parser and writer share the section list as their common form,
 * with the default value held under an empty name and written as "@". Reading treats a bad store
 * as having no keys, while writing raises an error instead.
 */
#include "UserRegistry.h"
#include "AtomicFile.h"
#include "VbError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Win32 {

namespace {

QString& overriddenFile() {
    static QString f;
    return f;
}

QString unquoted(const QString& v) {
    if (v.size() < 2 || !v.startsWith(QLatin1Char('"')) || !v.endsWith(QLatin1Char('"'))) return v;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 1; i < v.size() - 1; ++i) {
        QChar c = v.at(i);
        if (c == QLatin1Char('\\') && i + 1 < v.size() - 1 && (v.at(i + 1) == QLatin1Char('"') || v.at(i + 1) == QLatin1Char('\\')))
            c = v.at(++i);
        out += c;
    }
    return out;
}

// The first match is enough, since the parser and setValue keep names unique without regard to
// case.
std::optional<QString> find(const QList<QPair<QString, QString>>& values, const QString& name) {
    for (const auto& [n, v] : values)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

} // namespace

namespace detail {

QString registryKeyOf(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

// Builds sections that are unique by path and values that are unique by name, both without regard
// to case. A repeated header continues the earlier section, and unusable lines are skipped without
// an error.
QList<RegistrySection> parseRegistryStore(const QByteArray& bytes) {
    QList<RegistrySection> sections;
    QString text = QString::fromUtf8(bytes);
    // Left in place, the mark would stop the first line from starting with "[", and that section
    // would be lost.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    RegistrySection* current = nullptr;
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = registryKeyOf(line.mid(1, line.size() - 2).trimmed().toString());
            // current points into the list, and append may move its elements; it is therefore
            // looked up afresh at each header and set again after an append.
            current = nullptr;
            for (RegistrySection& s : sections)
                if (s.path.compare(path, Qt::CaseInsensitive) == 0) current = &s;
            if (!current) {
                sections.append(RegistrySection{path, {}});
                current = &sections.last();
            }
            continue;
        }
        // The first "=" splits the line, so a=b=c gives the name a and the value b=c. Blanks are
        // trimmed before the quotes come off, which is why only quoted text keeps its outer
        // blanks.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0) continue;
        QString name = unquoted(line.left(eq).trimmed().toString());
        if (name == QLatin1String("@")) name.clear();
        const QString value = unquoted(line.mid(eq + 1).trimmed().toString());
        bool replaced = false;
        // A repeated name keeps the first one's place and spelling but takes the last value:
        // Name=1 followed by NAME=2 leaves Name with 2.
        for (auto& nv : current->values)
            if (nv.first.compare(name, Qt::CaseInsensitive) == 0) { nv.second = value; replaced = true; }
        if (!replaced) current->values.append({name, value});
    }
    return sections;
}

// Produces text the parser reads back. Comments and blank lines of an earlier file are not part of
// the sections, so a rewrite drops them.
QByteArray writeRegistryStore(const QList<RegistrySection>& sections) {
    auto quoted = [](const QString& v) {
        QString out = QStringLiteral("\"");
        for (QChar c : v) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
            // A value must fit on one line, so each CR or LF becomes a space; a CR LF pair gives
            // two.
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
            out += c;
        }
        return out + QLatin1Char('"');
    };
    QString text;
    for (const RegistrySection& s : sections) {
        text += QLatin1Char('[') + s.path + QStringLiteral("]\r\n");
        for (const auto& [n, v] : s.values) text += (n.isEmpty() ? QStringLiteral("@") : quoted(n)) + QLatin1Char('=') + quoted(v) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

} // namespace detail

QString RegistryKey::file() {
    if (!overriddenFile().isEmpty()) return overriddenFile();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/veltrix/hkcu.ini");
}

void RegistryKey::setFile(const QString& path) { overriddenFile() = path; }

std::optional<RegistryKey> RegistryKey::openCurrentUser(const QString& path) {
    const QString store = file();
    if (!VBA::isRegularFile(store)) return std::nullopt;
    QFile f(store);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxStoreBytes) return std::nullopt;
    // Asks for one byte over the limit, so a file that grew after the size check is still refused.
    const QByteArray bytes = f.read(MaxStoreBytes + 1);
    if (bytes.size() > MaxStoreBytes) return std::nullopt;
    const QString wanted = detail::registryKeyOf(path);
    for (const detail::RegistrySection& s : detail::parseRegistryStore(bytes)) {
        if (s.path.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        RegistryKey key;
        key.m_path = s.path;
        key.m_values = s.values;
        return key;
    }
    return std::nullopt;
}

// Paths and names match existing ones without regard to case, and an existing section or value
// keeps its spelling. Failures to lock, read or write the store are raised.
void RegistryKey::setValue(const QString& path, const QString& name, const QString& value) {
    const QString store = file();
    const QFileInfo info(store);
    if (!info.dir().exists()) {
        QDir().mkpath(info.absolutePath());
        // Narrowed only when the folder was missing; an existing folder keeps its permissions.
        QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Read, change and replace under the store's lock: a writer in another process loses nothing.
    const VBA::FileLock lock(store);
    if (!lock.locked())
        VBA::Raise(VBA::errPathFileAccess, QStringLiteral("Registry"), QStringLiteral("%1: %2").arg(store, lock.errorString()));
    QList<detail::RegistrySection> sections;
    if (QFileInfo::exists(store)) {
        if (!VBA::isRegularFile(store)) VBA::Raise(VBA::errPathFileAccess, QStringLiteral("Registry"), QStringLiteral("%1: not a regular file").arg(store));
        QFile f(store);
        // An existing store that cannot be read must raise: going on with an empty list would
        // replace the file and lose every other key.
        if (!f.open(QIODevice::ReadOnly) || f.size() > MaxStoreBytes)
            VBA::Raise(VBA::errPathFileAccess, QStringLiteral("Registry"), QStringLiteral("%1: cannot be read").arg(store));
        sections = detail::parseRegistryStore(f.readAll());
    }
    const QString wanted = detail::registryKeyOf(path);
    detail::RegistrySection* section = nullptr;
    for (detail::RegistrySection& s : sections)
        if (s.path.compare(wanted, Qt::CaseInsensitive) == 0) section = &s;
    if (!section) {
        sections.append({wanted, {}});
        // Taken after the append, which may move the elements; nothing is appended to sections
        // while this pointer is in use.
        section = &sections.last();
    }
    const QString n = name == QLatin1String("@") ? QString() : name;
    bool replaced = false;
    for (auto& nv : section->values)
        if (nv.first.compare(n, Qt::CaseInsensitive) == 0) {
            nv.second = value;
            replaced = true;
        }
    if (!replaced) section->values.append({n, value});
    VBA::AtomicFile out(store);
    out.setMode(0600);
    // The steps run in order and stop at the first failure, so commit is not reached after a
    // failed open or write.
    if (!out.open() || out.device()->write(detail::writeRegistryStore(sections)) < 0 || !out.commit())
        VBA::Raise(VBA::errPathFileAccess, QStringLiteral("Registry"), QStringLiteral("%1: %2").arg(store, out.errorString()));
}

// Accepts "@" as well as "" for the default value, matching setValue. An absent value gives
// nothing, which differs from a value that is present but empty.
std::optional<QString> RegistryKey::value(const QString& name) const {
    return find(m_values, name == QLatin1String("@") ? QString() : name);
}

QStringList RegistryKey::valueNames() const {
    QStringList names;
    for (const auto& nv : m_values) names << nv.first;
    return names;
}

} // namespace Win32
