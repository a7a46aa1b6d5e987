/*
 * Builds the bar's buttons, draws their icons in code and passes each Click on as one of the bar's
 * own signals. The public setters change the state and then emit PropertyChanged; the constructor
 * and ReadProperties use the quiet steps beneath them, so building or loading a bar announces no
 * change. WriteProperties and ReadProperties share the same defaults, which lets unchanged values
 * stay out of the bag.
 */
#include "vex_Navegator.h"
#include "Extender.h"
#include "Twips.h"
#include "Variant.h"
#include "vexBotao.h"
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygon>

namespace vexNavegator {

namespace {

constexpr int kBarWidth = 1800, kBarHeight = 420;   // twips
constexpr int kButtonSide = 400;

enum Icon { First, Previous, Next, Last };

// A 16 x 16 icon: triangles pointing the way, with a bar at the end for first and last.
QByteArray iconFile(Icon icon) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&img);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const bool left = icon == First || icon == Previous;
        const QPolygon leftward({QPoint(11, 3), QPoint(11, 12), QPoint(6, 7)});
        const QPolygon rightward({QPoint(5, 3), QPoint(5, 12), QPoint(10, 8)});
        p.drawPolygon(left ? leftward : rightward);
        // Without a pen the rectangle fills exactly its size: columns 3 and 4, rows 3 to 12, left
        // of the triangle's tip at column 6.
        if (icon == First) p.drawRect(3, 3, 2, 10);
        if (icon == Last) p.drawRect(11, 3, 2, 10);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace

vex_Navegator::vex_Navegator(QWidget* parent) : QWidget(parent) {
    setFixedSize(Ui::twipsToPx(kBarWidth), Ui::twipsToPx(kBarHeight));
    setAutoFillBackground(true);
    applyBackColor(Ui::vbWindowBackground);

    // Each row points at the member to fill. The four pointers have no value until the loop has
    // run, so the connections must come after it.
    struct Design { vexBotoes::vexBotao** button; const char* name; int left; Icon icon; const char* tip; };
    const Design design[] = {
        {&m_primeiro, "vexBotaoPrimeiro", 0, First, "Primeiro registo"},
        {&m_anterior, "vexBotaoAnterior", 450, Previous, "Registo anterior"},
        {&m_seguinte, "vexBotaoSeguinte", 900, Next, "Próximo registo"},
        {&m_ultimo, "vexBotaoUltimo", 1350, Last, "Último registo"},
    };
    for (const Design& d : design) {
        auto* b = new vexBotoes::vexBotao(this);
        b->setObjectName(QString::fromLatin1(d.name));
        // Defaults go first, so that the design's own settings below have the last word.
        b->InitProperties();
        b->setPictureAlign(vexBotoes::vexBotao::ImgAlone);
        b->setPicture(iconFile(d.icon));
        b->setToolTipText(QString::fromUtf8(d.tip));
        b->setCausesValidation(false);
        Ui::Move(b, d.left, 0, kButtonSide, kButtonSide);
        *d.button = b;
    }
    connect(m_primeiro, &vexBotoes::vexBotao::Click, this, &vex_Navegator::Primeiro);
    connect(m_anterior, &vexBotoes::vexBotao::Click, this, &vex_Navegator::Anterior);
    connect(m_seguinte, &vexBotoes::vexBotao::Click, this, &vex_Navegator::Proximo);
    connect(m_ultimo, &vexBotoes::vexBotao::Click, this, &vex_Navegator::Ultimo);
    // The base call skips PropertyChanged. Children follow the bar's state, so the buttons need no
    // disabling of their own.
    QWidget::setEnabled(false);   // as designed
}

vex_Navegator::~vex_Navegator() = default;

// Hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer changes the
// state without emitting PropertyChanged.
void vex_Navegator::setEnabled(bool value) {
    QWidget::setEnabled(value);
    emit PropertyChanged(QStringLiteral("Enabled"));
}

// repaint() paints at once, where update() would wait for the event loop.
void vex_Navegator::Refresh() { repaint(); }

void vex_Navegator::setBackColor(Ui::OleColor value) {
    applyBackColor(value);
    emit PropertyChanged(QStringLiteral("BackColor"));
}

// m_backColor keeps the value as given, for saving, while the palette gets the colour it resolves
// to. The palette's Window colour shows because the constructor turned on autoFillBackground.
void vex_Navegator::applyBackColor(Ui::OleColor value) {
    m_backColor = value;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Ui::toQColor(value));
    setPalette(pal);
}

// One button answers for all four; if they differ, its setting is the one WriteProperties saves.
bool vex_Navegator::CausesValidation() const { return m_anterior->CausesValidation(); }

void vex_Navegator::setCausesValidation(bool value) {
    applyCausesValidation(value);
    emit PropertyChanged(QStringLiteral("CausesValidation"));
}

void vex_Navegator::applyCausesValidation(bool value) {
    for (vexBotoes::vexBotao* b : {m_anterior, m_primeiro, m_seguinte, m_ultimo}) b->setCausesValidation(value);
}

void vex_Navegator::ReadProperties(const Ui::PropertyBag& bag) {
    // A missing entry means true, although a new bar starts disabled; the false of a new bar
    // therefore has to be in the bag.
    QWidget::setEnabled(VBA::CBool(bag.ReadProperty(QStringLiteral("Enabled"), true)));
    applyBackColor(Ui::OleColor(VBA::CLng(bag.ReadProperty(QStringLiteral("BackColor"), qint32(Ui::vbWindowBackground)))));
    applyCausesValidation(VBA::CBool(bag.ReadProperty(QStringLiteral("CausesValidation"), true)));
}

// The last argument is the default, and a value equal to it is left out. It must match the default
// in ReadProperties, or an omitted value would come back changed.
void vex_Navegator::WriteProperties(Ui::PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    bag.WriteProperty(QStringLiteral("BackColor"), qint32(m_backColor), qint32(Ui::vbWindowBackground));
    bag.WriteProperty(QStringLiteral("CausesValidation"), CausesValidation(), true);
}

} // namespace vexNavegator
