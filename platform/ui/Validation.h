#pragma once
// The host form's validation of its controls. When the focus is about to leave a control for a
// control whose CausesValidation is True (Extender.h), the control left raises Validate; a
// handler that sets Cancel keeps the focus where it was: the control never sees the focus go,
// and the control that was to receive it does not act (a vexBotao clicked then raises no Click).
// A focus move to a control whose CausesValidation is False validates nothing.
//
// A composite control can validate an inner widget too: the innermost control left is
// validated first, then each enclosing one that the focus leaves, until one cancels.
#include <QObject>

class QWidget;

namespace Ui {

class Validation : public QObject {
    Q_OBJECT
public:
    // The validation event of `control` (made on first use; owned by the control).
    static Validation* of(QWidget* control);
    // True while the focus move now under way into `target` was refused, and after it until the
    // next focus move: a control that acts on taking the focus checks it before acting.
    static bool refused(const QWidget* target);

signals:
    void Validate(bool& Cancel);

private:
    explicit Validation(QWidget* control);
};

} // namespace Ui
