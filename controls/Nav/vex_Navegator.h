#pragma once
// The record navigation bar: four buttons (first, previous, next, last record) that only tell the
// host which one was pressed. The bar keeps its size of 1800 x 420 twips, whatever the host asks;
// its background shows between and below the buttons. A bar newly placed on a host is disabled
// until the host enables it.
#include "OleColor.h"
#include "PropertyBag.h"
#include <QWidget>

namespace vexBotoes { class vexBotao; }

namespace vexNavegator {

class vex_Navegator : public QWidget, public Ui::PersistentControl {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(bool CausesValidation READ CausesValidation WRITE setCausesValidation)

public:
    explicit vex_Navegator(QWidget* parent = nullptr);
    ~vex_Navegator() override;

    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool value);
    // Repaints the bar.
    Q_INVOKABLE void Refresh();
    Ui::OleColor BackColor() const { return m_backColor; }
    void setBackColor(Ui::OleColor value);
    // The previous-record button's setting; setting it sets all four buttons.
    bool CausesValidation() const;
    void setCausesValidation(bool value);

    // The bar has no initial-properties step: a new bar keeps its design (disabled).
    void InitProperties() override {}
    void ReadProperties(const Ui::PropertyBag& bag) override;
    void WriteProperties(Ui::PropertyBag& bag) const override;

signals:
    void Primeiro();
    void Ultimo();
    void Proximo();
    void Anterior();
    void PropertyChanged(const QString& name);

private:
    void applyCausesValidation(bool value);
    void applyBackColor(Ui::OleColor value);

    vexBotoes::vexBotao* m_primeiro;
    vexBotoes::vexBotao* m_anterior;
    vexBotoes::vexBotao* m_seguinte;
    vexBotoes::vexBotao* m_ultimo;
    Ui::OleColor m_backColor = Ui::vbWindowBackground;
};

} // namespace vexNavegator
