#pragma once
// Small pieces the connection windows of this library share (private to the library).
#include "VbError.h"
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;
namespace vexBotoes { class vexBotao; }

namespace vex_geral::DialogSupport {

// A rectangle given in twips, in pixels.
QRect twips(int left, int top, int width, int height);
// A button of the window's design.
vexBotoes::vexBotao* button(QWidget* parent, const char* name, const QString& caption, QRect geometry);
// A settings key as a window shows it: its reader and its writer (Parametros).
struct Chave {
    QString (*ler)(const QString& ficheiro);
    bool (*gravar)(const QString& ficheiro, const QString& valor);
};
// `save` runs when `confirm` is clicked; an error it raises closes `dialog` and is kept in
// `failure` for the caller of the window.
void onSave(vexBotoes::vexBotao* confirm, QDialog* dialog, std::optional<VBA::Error>& failure, std::function<void()> save);
// Centres a top-level window on its screen.
void centre(QWidget* window);
// Enter in `w` moves the focus to the next control; Esc to the previous one when `escBack`,
// else nothing (it does not cancel the window). The key is swallowed.
void enterMovesOn(QWidget* w, bool escBack);
// Empty or nothing but blanks.
bool blank(const QString& s);
// The folder that stands for drive C: (the setting VELTRIX_DRIVE_C, "/" by default), ending
// with "/".
QString driveC();
// The ERP's marker file.
inline const QString MarcaErp = QStringLiteral("next.win");

} // namespace vex_geral::DialogSupport
