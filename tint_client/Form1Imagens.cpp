/*
 * Paints the window's pictures with QPainter, each into an image of its own that is returned by
 * value. The drawing functions share only constants and the font helper and keep no state between
 * calls, so their order does not matter. Within a picture the layers go back to front, so moving a
 * step changes what stays visible. The last function draws nothing and only primes Qt's image
 * readers.
 */
#include "Form1Imagens.h"
#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace cliMorvela::Imagens {

namespace {

// The colours of the fan deck drawn in the logo and the banner.
const QColor kCores[] = {QColor(0xB2, 0x22, 0x22), QColor(0xE0, 0x6C, 0x1F), QColor(0xF2, 0xC1, 0x2E),
                         QColor(0x6B, 0x8E, 0x23), QColor(0x1F, 0x7A, 0x6E), QColor(0x1F, 0x4E, 0x9C),
                         QColor(0x5B, 0x3A, 0x8E), QColor(0x8B, 0x5A, 0x2B)};
const QColor kAzulMarca(0x1B, 0x3A, 0x5C);

// The size is in pixels, not points, so the text keeps fitting the fixed rectangles whatever the
// screen's resolution.
QFont fonte(int pixels, bool negrito = false) {
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

} // namespace

QImage logotipo() {
    QImage pm(kLogotipo, QImage::Format_RGB32);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient fundo(0, 0, 0, 391);
    fundo.setColorAt(0, QColor(0xFA, 0xFB, 0xFD));
    fundo.setColorAt(1, QColor(0xE6, 0xEC, 0xF3));
    p.fillRect(pm.rect(), fundo);

    // A fan of colour cards, pivoting at the bottom left.
    const QPointF eixo(268, 335);
    const int n = int(std::size(kCores));
    for (int i = 0; i < n; ++i) {
        p.save();
        p.translate(eixo);
        // The cards turn in steps of 10 degrees: the first leans 70 to the left and the eighth, at
        // -70 + 7 * 10 = 0, stands upright. A ninth colour would lean to the right, towards the
        // text.
        p.rotate(-70 + i * 10.0);
        QPainterPath carta;
        carta.addRoundedRect(QRectF(-22, -250, 44, 250), 8, 8);
        p.setPen(QPen(QColor(255, 255, 255), 2));
        p.setBrush(kCores[i]);
        p.drawPath(carta);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(eixo, 9, 9);

    p.setPen(kAzulMarca);
    p.setFont(fonte(84, true));
    p.drawText(QRectF(360, 110, 430, 100), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Morvela"));
    p.setPen(QColor(0x55, 0x5F, 0x6B));
    p.setFont(fonte(22));
    p.drawText(QRectF(364, 205, 430, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tintas e Vernizes"));
    p.setFont(fonte(17));
    p.drawText(QRectF(364, 240, 430, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Formulação de cores por medida"));
    for (int i = 0; i < n; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCores[i]);
        p.drawRect(QRectF(366 + i * 48, 290, 44, 8));
    }
    return pm;
}

QImage faixa() {
    QImage pm(kFaixa, QImage::Format_RGB32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, 821, 0);
    fundo.setColorAt(0, kAzulMarca);
    fundo.setColorAt(1, QColor(0x2E, 0x5E, 0x8E));
    p.fillRect(pm.rect(), fundo);
    const int n = int(std::size(kCores));
    for (int i = 0; i < n; ++i) p.fillRect(QRectF(520 + i * 36, 0, 36, 47), kCores[i]);
    // The veil is opaque at 480, has alpha 60 near 582 (480 + 0.3 * 341) and is clear at the right
    // edge, so the first strips fade into the blue. It must come after the strips and before the
    // text, whose second rectangle reaches 510.
    QLinearGradient veu(480, 0, 821, 0);
    veu.setColorAt(0, QColor(0x2E, 0x5E, 0x8E, 255));
    veu.setColorAt(0.3, QColor(0x2E, 0x5E, 0x8E, 60));
    veu.setColorAt(1, QColor(0x2E, 0x5E, 0x8E, 0));
    p.fillRect(QRectF(480, 0, 341, 47), veu);
    p.setPen(Qt::white);
    p.setFont(fonte(22, true));
    p.drawText(QRectF(14, 0, 300, 47), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Morvela"));
    p.setFont(fonte(13));
    p.drawText(QRectF(150, 0, 360, 47), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Formulação de Cores"));
    return pm;
}

QImage voltar() {
    QImage pm(kVoltar, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; clearing them keeps the corners outside the disc
    // transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xF4, 0xF7));
    p.drawEllipse(QRectF(3, 3, 42, 42));
    p.setPen(QPen(kAzulMarca, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(34, 24), QPointF(15, 24));
    p.drawLine(QPointF(15, 24), QPointF(23, 16));
    p.drawLine(QPointF(15, 24), QPointF(23, 32));
    return pm;
}

void carregarLeitores() {
    // An empty buffer is enough, since only the plugin loading matters and the format found is
    // dropped.
    QBuffer nada;
    nada.open(QIODevice::ReadOnly);
    (void)QImageReader::imageFormat(&nada);
}

} // namespace cliMorvela::Imagens
