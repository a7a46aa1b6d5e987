/*
 * Sets up a control's colours, font, enabled flag and styles with defaults, then loads them from
 * or saves them to a property bag under the same key names and, except for the font, the same
 * defaults.
 */
#include "Aparencia.h"
#include <QApplication>
#include <QWidget>

namespace RazarizUVI {
namespace {
QFont fonteDoAnfitriao(const QWidget* pai) { return pai ? pai->font() : QApplication::font(); }
} // namespace

void Aparencia::iniciaAparencia(const QWidget* pai) {
    m_backColor = m_corDeFundo;
    m_foreColor = 0;
    m_enabled = false;
    // Allocates a separate QFont, so replacing the parent's font later does not alter this one.
    m_font = std::make_shared<QFont>(fonteDoAnfitriao(pai));
    m_backStyle = 0;
    m_borderStyle = 0;
}

void Aparencia::leAparencia(const Ui::PropertyBag& bag) {
    auto ler = [&](const char* nome, const VBA::Variant& def) { return bag.ReadProperty(QString::fromLatin1(nome), def); };
    m_backColor = VBA::CLng(ler("BackColor", m_corDeFundo));
    m_foreColor = VBA::CLng(ler("ForeColor", 0));
    m_enabled = VBA::CBool(ler("Enabled", false));
    // The current font doubles as the default, and an empty result leaves m_font as it was instead
    // of clearing it.
    if (Ui::FontObject f = Ui::FontOf(ler("Font", Ui::FontValue(m_font)))) m_font = f;
    m_backStyle = VBA::CInt(ler("BackStyle", int16_t(0)));
    m_borderStyle = VBA::CInt(ler("BorderStyle", int16_t(0)));
}

void Aparencia::gravaAparencia(Ui::PropertyBag& bag, const QWidget* pai) const {
    auto gravar = [&](const char* nome, const VBA::Variant& v, const VBA::Variant& def) {
        bag.WriteProperty(QString::fromLatin1(nome), v, def);
    };
    gravar("BackColor", m_backColor, m_corDeFundo);
    gravar("ForeColor", m_foreColor, 0);
    gravar("Enabled", m_enabled, false);
    // The default here is the host's font at save time, not the one captured by iniciaAparencia.
    gravar("Font", Ui::FontValue(m_font), Ui::FontValue(fonteDoAnfitriao(pai)));
    gravar("BackStyle", m_backStyle, int16_t(0));
    gravar("BorderStyle", m_borderStyle, int16_t(0));
}

} // namespace RazarizUVI
