#pragma once
// The input text box of the suite's forms: three inner boxes (single-line, multi-line and
// password), of which the one for Tipo_Campo is shown, and an optional square list button.
// It colours the box while it has the focus, shows numbers plainly while they are edited and
// formatted (FormatoNumerico) when the focus leaves, lets only the characters of a number into
// numeric fields, turns Enter into a move to the next field, checks a number against limits
// before the focus may leave, and raises requests for a pick list (Ctrl+L and the list button),
// maintenance (Ctrl+F) and a listing (Ctrl+M).
#include "OleColor.h"
#include "PropertyBag.h"
#include "Currency.h"
#include <QWidget>
#include <array>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Vex_campo {
Q_NAMESPACE

enum Tipo_de_Campo { Normal = 0, Multilinha = 1, Password = 2 };
Q_ENUM_NS(Tipo_de_Campo)
enum Formato_do_Campo { texto = 0, Inteiro = 1, Currency = 2, Percentagem = 3 };
Q_ENUM_NS(Formato_do_Campo)
// "3D" is not a name C++ allows; the member keeps the platform's escaped form.
enum vex_aspecto { Flat = 0, _3D = 1 };
Q_ENUM_NS(vex_aspecto)

class vex_input : public QWidget, public Ui::PersistentControl {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "Vex_campo.vex_input")
    Q_CLASSINFO("ClassId", "{D5C7F98A-9F8A-41E3-9141-2EFE93ECCFE3}")
    Q_CLASSINFO("InterfaceId", "{3182AD24-000A-48B5-BFCF-C25877F45918}")
    Q_CLASSINFO("EventsId", "{D385D7B6-BCDB-497D-9B80-FC824870AF9D}")
    Q_CLASSINFO("TypeLibrary", "{C0AEEC4D-5EE4-4212-A52E-6656B005451A}")
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(VBA::Currency ValorMaximo READ ValorMaximo WRITE setValorMaximo)
    Q_PROPERTY(VBA::Currency ValorMinimo READ ValorMinimo WRITE setValorMinimo)
    Q_PROPERTY(bool ControlaLimites READ ControlaLimites WRITE setControlaLimites)
    Q_PROPERTY(QString FormatoNumerico READ FormatoNumerico WRITE setFormatoNumerico)
    Q_PROPERTY(uint CorActiva READ CorActiva WRITE setCorActiva)
    Q_PROPERTY(uint CorInactiva READ CorInactiva WRITE setCorInactiva)
    Q_PROPERTY(Vex_campo::Tipo_de_Campo Tipo_Campo READ Tipo_Campo WRITE setTipo_Campo)
    Q_PROPERTY(Vex_campo::Formato_do_Campo Formato_Campo READ Formato_Campo WRITE setFormato_Campo)
    Q_PROPERTY(float FontSize READ FontSize WRITE setFontSize)
    Q_PROPERTY(bool FontBold READ FontBold WRITE setFontBold)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE setFontItalic)
    Q_PROPERTY(bool FontStrikethru READ FontStrikethru WRITE setFontStrikethru)
    Q_PROPERTY(bool FontUnderline READ FontUnderline WRITE setFontUnderline)
    Q_PROPERTY(Ui::FontObject Font READ Font WRITE setFont)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(short BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool Tem_Lista READ Tem_Lista WRITE setTem_Lista)
    Q_PROPERTY(Vex_campo::vex_aspecto Appearance READ Appearance WRITE setAppearance)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(int SelStart READ SelStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ SelLength WRITE setSelLength)
    Q_PROPERTY(QString SelText READ SelText WRITE setSelText)
    Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int hWnd READ hWnd)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
    Q_PROPERTY(QString SeparadorDecimal READ SeparadorDecimal WRITE setSeparadorDecimal)

public:
    explicit vex_input(QWidget* parent = nullptr);
    ~vex_input() override;

    int MaxLength() const;
    void setMaxLength(int length);
    VBA::Currency ValorMaximo() const { return m_valorMaximo; }
    void setValorMaximo(VBA::Currency v);
    VBA::Currency ValorMinimo() const { return m_valorMinimo; }
    void setValorMinimo(VBA::Currency v);
    bool ControlaLimites() const { return m_controlaLimites; }
    void setControlaLimites(bool v);
    QString FormatoNumerico() const { return m_formatoNumerico; }
    void setFormatoNumerico(const QString& v);
    uint CorActiva() const { return m_corActiva; }
    void setCorActiva(uint c);
    uint CorInactiva() const { return m_corInactiva; }
    void setCorInactiva(uint c);
    Tipo_de_Campo Tipo_Campo() const { return m_tipoCampo; }
    void setTipo_Campo(Tipo_de_Campo v);     // outside 0 to 2 raises 380
    Formato_do_Campo Formato_Campo() const { return m_formatoCampo; }
    void setFormato_Campo(Formato_do_Campo v);
    float FontSize() const { return m_fontSize; }
    void setFontSize(float v);
    bool FontBold() const { return m_fontBold; }
    void setFontBold(bool v);
    bool FontItalic() const { return m_fontItalic; }
    void setFontItalic(bool v);
    bool FontStrikethru() const { return m_fontStrikethru; }
    void setFontStrikethru(bool v);
    bool FontUnderline() const { return m_fontUnderline; }
    void setFontUnderline(bool v);
    Ui::FontObject Font() const { return m_font; }
    void setFont(Ui::FontObject font);
    using QWidget::setFont;
    QString Text() const;
    void setText(const QString& t);
    QString FontName() const { return m_fontName; }
    void setFontName(const QString& v);
    short BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(short v);
    bool Tem_Lista() const { return m_temLista; }
    void setTem_Lista(bool v);
    vex_aspecto Appearance() const { return m_appearance; }
    void setAppearance(vex_aspecto v);
    QString ToolTipText() const { return m_toolTipText; }
    void setToolTipText(const QString& v);
    int SelStart() const { return m_selStart; }
    void setSelStart(int v);
    int SelLength() const { return m_selLength; }
    void setSelLength(int v);
    QString SelText() const { return m_selText; }
    void setSelText(const QString& v);
    uint BackColor() const { return m_backColor; }
    void setBackColor(uint c);
    int hWnd() const;
    bool Locked() const { return m_locked; }
    void setLocked(bool v);
    QString SeparadorDecimal() const { return m_separadorDecimal; }
    void setSeparadorDecimal(const QString& v);

    void InitProperties() override;
    void ReadProperties(const Ui::PropertyBag& bag) override;
    void WriteProperties(Ui::PropertyBag& bag) const override;

    // The inner boxes (0 single-line, 1 multi-line, 2 password) and the list button.
    QWidget* campo(int index) const;
    QPushButton* btLista() const { return m_btLista; }
    QWidget* shownBox() const { return campo(m_tipoCampo); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void ErroLimites(double& valorTestado, double& valorintroduzido);
    void vexLista();
    void vexManutencao();
    void vexListagem();
    void Click();
    void DblClick();
    void KeyDown(short& KeyCode, short& Shift);
    void KeyPress(short& KeyAscii);
    void KeyUp(short& KeyCode, short& Shift);
    void MouseDown(short& Button, short& Shift, float& X, float& Y);
    void MouseMove(short& Button, short& Shift, float& X, float& Y);
    void MouseUp(short& Button, short& Shift, float& X, float& Y);
    void Change();
    void Validate(bool& Cancel);   // declared by the control's interface; never raised
    void z();                      // likewise
    // Every property write reports the property by name (a designer then saves the form again).
    void PropertyChanged(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void layoutBoxes();
    void boxFocusIn(int i);
    void boxFocusOut(int i);
    bool boxKey(int i, QKeyEvent* e);
    bool boxCharacter(int i, QKeyEvent* e, int k);
    void boxMouse(int i, QMouseEvent* e);
    bool limitCheck(int i);
    void listButtonClicked();
    bool isNumeric() const { return m_formatoCampo >= Inteiro && m_formatoCampo <= Percentagem; }
    QString formatted(const QString& t) const;
    QString boxText(int i) const;
    void setBoxText(int i, const QString& t);
    // The multi-line box with the text it was last given (held back while another box is shown).
    QPlainTextEdit* multi() const;
    void setBoxAlignment(int i, Qt::Alignment a);
    void setBoxBackColor(int i, Ui::OleColor c);
    void setBoxFrame(int i, short borderStyle, vex_aspecto appearance);
    void setBoxLocked(int i, bool locked);
    void setBoxMaxLength(int i, int length);
    int boxMaxLength(int i) const;
    QFont ambientFont() const;
    void changed(const char* name);

    QLineEdit* m_single = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_btLista = nullptr;
    std::array<QWidget*, 3> m_boxes{};
    std::array<short, 3> m_boxBorderStyle{1, 1, 1};
    std::array<vex_aspecto, 3> m_boxAppearance{_3D, _3D, _3D};
    std::array<bool, 3> m_boxLocked{false, false, false};
    std::array<int, 3> m_boxMaxLength{0, 0, 0};
    std::array<bool, 3> m_focusLook{false, false, false};
    // The multi-line box's text while another box is shown: laid out when the box is wanted.
    mutable std::optional<QString> m_multiText;
    mutable bool m_givingMultiText = false;
    bool m_forwarding = false;      // a key the control itself hands to a box
    bool m_afterDblClick = false;
    bool m_loading = false;         // saved properties being read: no PropertyChanged
    bool m_ownEnabled = true;       // the control's own Enabled setting (not its parent's)

    Tipo_de_Campo m_tipoCampo = Normal;
    Formato_do_Campo m_formatoCampo = texto;
    Ui::OleColor m_corActiva = 0xC0FFC0;
    Ui::OleColor m_corInactiva = 0xFFFFFF;
    QString m_formatoNumerico;
    bool m_controlaLimites = false;
    VBA::Currency m_valorMinimo;
    VBA::Currency m_valorMaximo;
    bool m_locked = false;
    QString m_separadorDecimal;
    vex_aspecto m_appearance = _3D;
    bool m_temLista = false;
    short m_borderStyle = 1;
    QString m_fontName = QStringLiteral("Arial");
    float m_fontSize = 0;
    bool m_fontBold = false, m_fontItalic = false, m_fontStrikethru = false, m_fontUnderline = false;
    Ui::FontObject m_font;
    QString m_toolTipText;
    int m_selStart = 0, m_selLength = 0;
    QString m_selText;
    Ui::OleColor m_backColor = Ui::vbButtonFace;
};

} // namespace Vex_campo
