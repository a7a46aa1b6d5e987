#pragma once
// Qt's own translations (its dialogs and buttons), as Qt applications load them at start.
#include <QLocale>

class QTranslator;

namespace Ui {

// Installs Qt's translation catalog for `locale` (from Qt's translations folder) in the
// application, which owns it. The one installed, or nullptr when Qt has none for the locale.
// Called by a program's start, never by a library.
QTranslator* installQtTranslations(const QLocale& locale = QLocale::system());

} // namespace Ui
