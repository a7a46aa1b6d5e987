/*
 * Passes the folder number unchanged to Win32::SpecialFolderPath and returns its answer.
 */
#include "ShellFolders.h"
#include "SystemFolders.h"

namespace vex_geral {

QString ShellFolders::GetSpecialFolderPath(int csidl) const { return Win32::SpecialFolderPath(csidl); }

} // namespace vex_geral
