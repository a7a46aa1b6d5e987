/*
 * Gives a QPushButton a caption, picture, colour and twip-based geometry that load from and save
 * to a property bag. Caption and picture setters store their value and then call applyPicture,
 * which alone derives the icon, text and shortcut from the stored state. Mouse and access-key
 * clicks are stopped before QPushButton acts when validation refuses the focus change, so Click
 * follows only from a clicked signal that got through. InitProperties or ReadProperties sets the
 * state, and WriteProperties saves it under the same keys.
 */
#include "vexBotao.h"
#include "Extender.h"
#include "Twips.h"
#include "Validation.h"
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace vexBotoes {

namespace {

constexpr double HimetricPerTwip = 2540.0 / 1440.0;

// Adding 0.5 before truncation rounds non-negative sizes to the nearest unit. A himetric is finer
// than a twip, so sizes survive a save and load: 1500 twips give 2646, and 2646 gives 1500 again.
int toHimetric(int twips) { return int(twips * HimetricPerTwip + 0.5); }
int fromHimetric(int himetric) { return int(himetric / HimetricPerTwip + 0.5); }

QFont designFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    f.setWeight(QFont::Normal);
    return f;
}

} // namespace

vexBotao::vexBotao(QWidget* parent) : QPushButton(parent) {
    // Inside a QDialog an auto-default button would become the one Enter presses whenever it had
    // the focus.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] { emit Click(); });
}

vexBotao::~vexBotao() = default;

QString vexBotao::Caption() const { return m_caption; }

// The text goes through applyPicture because a lone picture must keep it hidden. PropertyChanged
// is emitted even when the value is the same.
void vexBotao::setCaption(const QString& caption) {
    m_caption = caption;
    applyPicture();
    emit PropertyChanged(QStringLiteral("Caption"));
}

bool vexBotao::Visible() const { return Ui::Visible(this); }
int vexBotao::Left() const { return Ui::Left(this); }
void vexBotao::setLeft(int twips) { Ui::setLeft(this, twips); }
int vexBotao::Top() const { return Ui::Top(this); }
void vexBotao::setTop(int twips) { Ui::setTop(this, twips); }
int vexBotao::Width() const { return Ui::Width(this); }
void vexBotao::setWidth(int twips) { Ui::setWidth(this, twips); }
int vexBotao::Height() const { return Ui::Height(this); }
void vexBotao::setHeight(int twips) { Ui::setHeight(this, twips); }
int vexBotao::TabIndex() const { return Ui::TabIndex(const_cast<vexBotao*>(this)); }
void vexBotao::setTabIndex(int index) { Ui::setTabIndex(this, index); }

void vexBotao::setPicture(const QByteArray& imageFile) {
    m_picture = imageFile;
    applyPicture();
    emit PropertyChanged(QStringLiteral("Picture"));
}

void vexBotao::setPictureAlign(int align) {
    m_imgAlign = align;
    applyPicture();
    emit PropertyChanged(QStringLiteral("PictureAlign"));
}

void vexBotao::setPictureSize(int pixels) {
    // Zero or a negative size falls back to 16, so the icon never gets an empty square.
    m_imgSize = pixels > 0 ? pixels : 16;
    applyPicture();
    emit PropertyChanged(QStringLiteral("PictureSize"));
}

void vexBotao::setBackColor(Ui::OleColor color) {
    m_backColor = color;
    QPalette pal = palette();
    // The standard face colour takes the brush of the default palette, which also undoes an
    // earlier custom colour.
    if (color == Ui::vbButtonFace) pal.setBrush(QPalette::Button, QPalette().brush(QPalette::Button));
    else pal.setColor(QPalette::Button, Ui::toQColor(color));
    setPalette(pal);
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void vexBotao::applyPicture() {
    QPixmap pixmap;
    // Bytes that cannot be decoded leave the pixmap null, so the button shows its caption as if it
    // had no picture, while m_picture keeps the bytes.
    if (!m_picture.isEmpty()) pixmap.loadFromData(m_picture);
    setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
    setIconSize(QSize(m_imgSize, m_imgSize));
    // A picture alone shows no caption; the caption's access key still works.
    const QString caption = Caption();
    const bool alone = m_imgAlign == ImgAlone && !pixmap.isNull();
    setText(alone ? QString() : caption);
    // This must follow setText, which resets the shortcut from the new text; an empty text would
    // clear the access key.
    if (alone) setShortcut(QKeySequence::mnemonic(caption));
}

void vexBotao::SetFocus() { Ui::SetFocus(this); }
void vexBotao::ZOrder(int position) { Ui::ZOrder(this, position); }

// Taking the focus to act validates the control that had it; false when that was cancelled.
bool vexBotao::takeFocusForClick(Qt::FocusReason reason) {
    // With the focus already here no other control is left, so there is no validation to ask
    // about.
    if (hasFocus()) return true;
    setFocus(reason);
    return !Ui::Validation::refused(this);
}

bool vexBotao::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && isEnabled()) {
        if (takeFocusForClick(Qt::ShortcutFocusReason)) click();
        // The shortcut counts as handled even when the focus was refused; passing it on would let
        // the base class click anyway.
        return true;
    }
    return QPushButton::event(e);
}

void vexBotao::mousePressEvent(QMouseEvent* e) {
    // The press gave the button the focus (or tried to): a refused move means no click.
    if (e->button() == Qt::LeftButton && Ui::Validation::refused(this) && !hasFocus()) {
        // QPushButton never sees this press, so the button does not go down and the release emits
        // no clicked.
        e->accept();
        return;
    }
    QPushButton::mousePressEvent(e);
}


void vexBotao::InitProperties() {
    setCaption(QString());
    QPushButton::setFont(designFont());
    m_capAlign = 2;
    m_backStyle = 2;
    m_cGradient = 0;
    m_capStyle = 0;
    m_mode = 0;
    m_value = false;
    m_imgAlign = 0;
    m_picture.clear();
    m_imgSize = 16;
    setEnabled(true);
    setBackColor(Ui::vbButtonFace);
    // The picture fields above were assigned directly, after setCaption had already drawn the old
    // ones, so the icon and text are rebuilt here.
    applyPicture();
}

void vexBotao::WriteProperties(Ui::PropertyBag& bag) const {
    bag.WriteProperty("_extentx", toHimetric(Width()));
    bag.WriteProperty("_extenty", toHimetric(Height()));
    bag.WriteProperty("caption", Caption(), QString());
    bag.WriteProperty("capalign", m_capAlign);
    bag.WriteProperty("backstyle", m_backStyle);
    bag.WriteProperty("font", Ui::FontValue(font()));
    bag.WriteProperty("cgradient", m_cGradient);
    bag.WriteProperty("capstyle", m_capStyle, 0);
    bag.WriteProperty("mode", m_mode);
    bag.WriteProperty("value", m_value);
    bag.WriteProperty("imgalign", m_imgAlign, 0);
    // An absent key is how no picture is saved; ReadProperties turns it back into empty bytes.
    if (!m_picture.isEmpty()) bag.WriteProperty("image", m_picture);
    bag.WriteProperty("imgsize", int16_t(m_imgSize), int16_t(16));
    bag.WriteProperty("enabled", isEnabled(), true);
    bag.WriteProperty("cback", int(m_backColor));
}

void vexBotao::ReadProperties(const Ui::PropertyBag& bag) {
    const VBA::Variant cx = bag.ReadProperty("_extentx"), cy = bag.ReadProperty("_extenty");
    // With either extent absent the button keeps its current size.
    if (!cx.isEmpty() && !cy.isEmpty())
        resize(Ui::twipsToPx(fromHimetric(VBA::CLng(cx))), Ui::twipsToPx(fromHimetric(VBA::CLng(cy))));
    m_capAlign = VBA::CLng(bag.ReadProperty("capalign", 2));
    m_backStyle = VBA::CLng(bag.ReadProperty("backstyle", 2));
    // A missing font falls back to the design font; a value that yields no font leaves the current
    // one.
    if (auto f = Ui::FontOf(bag.ReadProperty("font", Ui::FontValue(designFont())))) QPushButton::setFont(*f);
    m_cGradient = VBA::CLng(bag.ReadProperty("cgradient", 0));
    m_capStyle = VBA::CLng(bag.ReadProperty("capstyle", 0));
    m_mode = VBA::CLng(bag.ReadProperty("mode", 0));
    m_value = VBA::CBool(bag.ReadProperty("value", false));
    m_imgAlign = VBA::CLng(bag.ReadProperty("imgalign", 0));
    const VBA::Variant image = bag.ReadProperty("image");
    m_picture = image.isByteArray() ? image.bytes() : QByteArray();
    m_imgSize = VBA::CInt(bag.ReadProperty("imgsize", int16_t(16)));
    if (m_imgSize <= 0) m_imgSize = 16;
    setEnabled(VBA::CBool(bag.ReadProperty("enabled", true)));
    setBackColor(Ui::OleColor(VBA::CLng(bag.ReadProperty("cback", int(Ui::vbButtonFace)))));
    // The caption comes last because setCaption runs applyPicture, which needs the picture,
    // alignment and size read above.
    setCaption(VBA::CStr(bag.ReadProperty("caption", QString())));
}

} // namespace vexBotoes
