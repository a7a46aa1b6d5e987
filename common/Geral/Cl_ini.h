#pragma once
// Settings files: sections "[name]" of "key=value" lines, Windows-1252 with CR LF line ends.
// Section and key names match without regard to case; values are kept exactly as written.
// Every read scans the file afresh; every write reads and rewrites the whole file.
#include <QObject>
#include <QString>

namespace vex_geral {

// The reader and writer, with the file's path as the first argument. A missing file is created
// empty (readable by its owner only); a read leaves an existing file as it is, a write makes a
// read-only file writable by its owner again. File errors are raised (76 missing folder, 75
// unusable path, 70 no access). A write holds the file's lock (FileLock) from reading the old
// file to replacing it, so writers in several processes at once lose no key.
namespace TrataIni {
// The largest settings file either operation takes (1 MiB, as the user registry's store): a
// larger one is refused with error 75, unread and unchanged.
constexpr qint64 MaxBytes = 1 << 20;
// Sets key `Variavel` of section `Grupo` to `Valor`: the key's line is replaced in place, a new
// key goes first in its section, a new section at the end after one empty line. The file then
// has no empty line at either end, never two in a row, and ends with CR LF. The new file
// replaces the old one in one step. A name or value holding CR or LF or a character with no
// Windows-1252 code, or a key beginning with "[", is refused with error 5; nothing is written
// then. Always False. The rewritten file keeps the old file's mode, or becomes readable by its
// owner only (0600) when `privado` (a scrambled password is stored). A path that is not a
// regular file (a FIFO, a device, a folder) is refused with error 75 before anything is opened;
// a failed rewrite (a full disk included) raises 75 and leaves the old file byte for byte.
bool Escrever(const QString& percurso, const QString& Grupo, const QString& Variavel, const QString& Valor,
              bool privado = false);
// The value of the first line of the section that holds the key, or "".
QString Ler(const QString& percurso, const QString& Grupo, const QString& Variavel);
} // namespace TrataIni

class Cl_ini : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString percurso READ percurso WRITE setPercurso)
public:
    explicit Cl_ini(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE bool Escrever(const QString& Grupo, const QString& Variavel, const QString& Valor) {
        return TrataIni::Escrever(m_percurso, Grupo, Variavel, Valor);
    }
    // Escrever for a scrambled password: the file becomes readable by its owner only.
    Q_INVOKABLE bool EscreverPassword(const QString& Grupo, const QString& Variavel, const QString& Valor) {
        return TrataIni::Escrever(m_percurso, Grupo, Variavel, Valor, true);
    }
    Q_INVOKABLE QString Ler(const QString& Grupo, const QString& Variavel) const {
        return TrataIni::Ler(m_percurso, Grupo, Variavel);
    }
    QString percurso() const { return m_percurso; }
    void setPercurso(const QString& v) { m_percurso = v; }

private:
    QString m_percurso;
};

} // namespace vex_geral
