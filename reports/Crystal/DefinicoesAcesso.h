#pragma once
// The database passwords of the access types Ta_AccessVur and ta_AccessSage. They live in the
// runner's settings file, section "Acesso a dados", scrambled as the settings files keep
// passwords; a missing file or key gives the built-in value. The file is readable by its owner
// only (a file found readable by others is made private before it is read).
//
// The file: $XDG_CONFIG_HOME/Veltrix/vex_cristal.ini (~/.config when XDG_CONFIG_HOME is unset).
#include <QString>

namespace vex_cristal::DefinicoesAcesso {

QString ficheiro();

QString PasswordAccessVur();
QString PasswordAccessSage();

// Writes the setting (the folder and a private file are created when missing).
void GravarPasswordAccessVur(const QString& valor);
void GravarPasswordAccessSage(const QString& valor);

} // namespace vex_cristal::DefinicoesAcesso
