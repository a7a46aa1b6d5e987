#pragma once
// The password scrambler of the settings files: each character's Windows-1252 code is shifted
// by one fixed amount, so the stored form has as many characters as the password. It keeps a
// password from being read at a glance; it is not encryption.
//
// The shift is the setting VELTRIX_SEG_SHIFT (environment, 1 to 254); when it is not set, the
// library's default. Files written with one shift read back only with the same shift.
#include <QObject>
#include <QString>

namespace vex_geral {

class Cl_Seg : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultShift = 7;

    explicit Cl_Seg(QObject* parent = nullptr) : QObject(parent) {}

    // Error 5 for a character with no Windows-1252 code or one whose shifted code leaves 0-255
    // (nothing is returned then); overflow 6 beyond 32767 characters.
    Q_INVOKABLE QString Desencripta(const QString& Texto) const;
    Q_INVOKABLE QString Encripta(const QString& Valor) const;

    static int Shift();
};

} // namespace vex_geral
