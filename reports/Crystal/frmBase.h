#pragma once
// The runner's save dialogs for output files (through the file dialog service).
#include <QString>

namespace vex_cristal::frmBase {

// The name of a PDF file to write: ".pdf" is added when the name does not end in it (any letter
// case); "" when the dialog is cancelled or fails.
QString getNomePDF();
// The same for an Excel file and ".xls".
QString getNomeExcel();

} // namespace vex_cristal::frmBase
