#pragma once
// The current user's registry (HKEY_CURRENT_USER) as the libraries read and write it: keys named by
// backslash paths, each holding named string values and a default (unnamed) value.
//
// The store is one UTF-8 text file, private to its user, by default
// $XDG_CONFIG_HOME/veltrix/hkcu.ini (tests point it elsewhere with setFile):
//
//   [AppEvents\Schemes\Apps\MSNMSGR\MSNMSGR_ContactOnline\.Current]
//   @=/usr/share/sounds/alert.wav            ; "@" is the default value
//   Name="  a value with its blanks  "       ; quotes keep blanks; \" and \\ inside them
//
// Key paths and value names compare without regard to case; "\\" runs and surrounding "\" in a
// path are ignored. Lines are ended by CR, LF or CR LF; blank lines and lines starting with ";"
// or "#" are comments; a line before the first section, or without "=", is ignored; the last of
// two equal names wins. Every open reads the file afresh. A file that is missing, not a regular
// file, unreadable or larger than MaxStoreBytes reads as an empty registry: opening any key
// then fails, as a missing key does.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace Win32 {

class RegistryKey {
public:
    static constexpr qint64 MaxStoreBytes = 1 << 20;

    // The key at `path` under HKEY_CURRENT_USER, opened for reading; nothing when it is absent.
    static std::optional<RegistryKey> openCurrentUser(const QString& path);

    // The key's path as the store writes it.
    QString path() const { return m_path; }
    // The value named `name` ("" for the default value); nothing when it is absent.
    std::optional<QString> value(const QString& name = {}) const;
    // Names of the values, in the store's order ("" for the default value).
    QStringList valueNames() const;

    // Sets the value `name` ("" for the default value) of the key at `path`, creating the key; the
    // store is rewritten whole through the atomic writer, owner-only (0600, its folder 0700),
    // under its lock (FileLock) from reading to replacing, so writers at once lose nothing.
    // Raises 75 (path/file access) naming the store and why when it cannot be written.
    static void setValue(const QString& path, const QString& name, const QString& value);

    // The store file (the default place unless setFile named another).
    static QString file();
    // Points the store at `path`; an empty path restores the default place.
    static void setFile(const QString& path);

private:
    QString m_path;
    QList<QPair<QString, QString>> m_values;
};

namespace detail {
struct RegistrySection {
    QString path;
    QList<QPair<QString, QString>> values;   // name ("" default), value
};
// The sections of a store's bytes, as the reader sees them (merged by path, in file order).
QList<RegistrySection> parseRegistryStore(const QByteArray& bytes);
// The store's text for `sections` (values quoted, so blanks and quotes survive).
QByteArray writeRegistryStore(const QList<RegistrySection>& sections);
// The path without empty steps ("a\\b\" gives "a\b"): the form paths are compared in.
QString registryKeyOf(const QString& path);
} // namespace detail

} // namespace Win32
