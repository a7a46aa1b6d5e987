/*
 * Supplies the common parts of the connection windows: pixel geometry, buttons, saving, keyboard
 * movement and the drive root. A save callback that returns closes the dialog as accepted; one
 * that raises a VBA error hands the error to the caller and closes it as rejected. Keyboard
 * movement works through an event filter on the control, which takes Enter and Esc before the
 * control itself sees them.
 */
#include "DialogSupport.h"
#include "Placement.h"
#include "Twips.h"
#include "vexBotao.h"
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

namespace vex_geral::DialogSupport {

namespace {

class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, bool escBack) : QObject(parent), m_escBack(escBack) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool forward = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool esc = key == Qt::Key_Escape;
        if (!forward && !esc) return false;
        // Once the override is accepted, Qt delivers the key as an ordinary KeyPress, which comes
        // back to this filter and moves the focus.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();   // keeps the dialog's own Enter and Esc handling out
            return true;
        }
        // Esc where there is no way back does nothing: it must not cancel the window.
        if (esc && !m_escBack) return true;
        auto* w = qobject_cast<QWidget*>(watched);
        if (QWidget* win = w ? w->window() : nullptr) {
            // The focus chain of the window: the next (or previous) control that takes the focus.
            QWidget* next = w;
            // Skips controls that are disabled, hidden, in another window, without Tab focus or
            // with a focus proxy. The chain is circular, so reaching w again ends the walk and the
            // focus stays put.
            do {
                next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
            } while (next && next != w && !((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
                                          next->isVisibleTo(win) && next->window() == win && !next->focusProxy()));
            if (next && next != w) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
        return true;
    }

private:
    bool m_escBack;
};

} // namespace

QRect twips(int left, int top, int width, int height) {
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}

vexBotoes::vexBotao* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* b = new vexBotoes::vexBotao(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(caption);
    b->setGeometry(geometry);
    return b;
}

// failure is captured by reference and must outlive the connection, which Qt drops when dialog,
// its context object, is destroyed.
void onSave(vexBotoes::vexBotao* confirm, QDialog* dialog, std::optional<VBA::Error>& failure, std::function<void()> save) {
    QObject::connect(confirm, &vexBotoes::vexBotao::Click, dialog, [dialog, &failure, save = std::move(save)] {
        try {
            save();
            dialog->accept();
        } catch (const VBA::Error& e) {
            failure = e;
            dialog->reject();
        }
    });
}

void centre(QWidget* window) { Ui::CentreOnScreen(*window); }

void enterMovesOn(QWidget* w, bool escBack) {
    // The filter is a child of w and is destroyed with it.
    w->installEventFilter(new EnterFilter(w, escBack));
}

bool blank(const QString& s) {
    for (QChar c : s)
        if (c != QLatin1Char(' ')) return false;
    return true;
}

QString driveC() {
    // Unset or blank gives "/"; "/mnt/c" becomes "/mnt/c/".
    QString root = qEnvironmentVariable("VELTRIX_DRIVE_C").trimmed();
    if (root.isEmpty()) root = QStringLiteral("/");
    if (!root.endsWith(u'/')) root += u'/';
    return root;
}

} // namespace vex_geral::DialogSupport
