#pragma once
// The appearance properties both report controls have (BackColor, ForeColor, Enabled, Font,
// BackStyle, BorderStyle): their values, defaults, and how they are read and saved. A control
// takes it as a base and reports each write through `mudou`.
#include "PropertyBag.h"
#include "Variant.h"
#include <QFont>

class QWidget;

namespace RazarizUVI {

class Aparencia {
public:
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 v) { m_backColor = v; mudou("BackColor"); }
    qint32 ForeColor() const { return m_foreColor; }
    void setForeColor(qint32 v) { m_foreColor = v; mudou("ForeColor"); }
    bool Enabled() const { return m_enabled; }
    void setEnabledProperty(bool v) { m_enabled = v; mudou("Enabled"); }
    Ui::FontObject Font() const { return m_font; }
    void setFont(Ui::FontObject f) { m_font = std::move(f); mudou("Font"); }
    short BackStyle() const { return m_backStyle; }
    void setBackStyle(short v) { m_backStyle = v; mudou("BackStyle"); }
    short BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(short v) { m_borderStyle = v; mudou("BorderStyle"); }

protected:
    // `corDeFundo`: the control's default BackColor.
    explicit Aparencia(qint32 corDeFundo) : m_corDeFundo(corDeFundo), m_backColor(corDeFundo) {}
    virtual ~Aparencia() = default;
    virtual void mudou(const char* nome) = 0;

    // The defaults; the font is the host's (`pai`'s, else the application's).
    void iniciaAparencia(const QWidget* pai);
    // Reads the six properties (absent ones keep their defaults); call after iniciaAparencia.
    void leAparencia(const Ui::PropertyBag& bag);
    // Writes the six properties, a value equal to its default not kept.
    void gravaAparencia(Ui::PropertyBag& bag, const QWidget* pai) const;

private:
    qint32 m_corDeFundo;
    qint32 m_backColor, m_foreColor = 0;
    bool m_enabled = false;
    Ui::FontObject m_font;
    short m_backStyle = 0, m_borderStyle = 0;
};

} // namespace RazarizUVI
