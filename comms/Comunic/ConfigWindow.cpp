/*
 * Builds and runs the common part of a settings window. A derived class calls field() and
 * buttons() to place its controls; the first show then centres the window and calls carrega(), and
 * confirming calls Gravar() and closes. Closing deletes the object, so it must be created with
 * new.
 */
#include "ConfigWindow.h"
#include "FitText.h"
#include "FormSupport.h"
#include "Services.h"
#include "Twips.h"
#include <QLabel>
#include <QPainter>

namespace vexCom::detail {

ConfigWindow::ConfigWindow(const char* name, const QString& caption, int widthTwips, int heightTwips,
                           int bandTwips, QWidget* parent)
    : QDialog(parent), Titulo(QStringLiteral("Titulo"), this), campo(QStringLiteral("campo"), this),
      m_bandTwips(bandTwips) {
    setObjectName(QLatin1String(name));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Ui::twipsToPx(widthTwips), Ui::twipsToPx(heightTwips));
}

// The box starts 240 twips below the top of its caption: labelTop 300 puts it at 540, ending at
// 825. The index is shared by both arrays.
Vex_campo::vex_input* ConfigWindow::field(int index, const QString& caption, int left, int labelTop,
                                          int labelWidth, int boxWidth) {
    auto* l = Titulo.Add(index, new QLabel(caption, this));
    l->setFont(verdana());
    l->setGeometry(twips(left, labelTop, labelWidth, 255));
    auto* box = campo.Add(index, new Vex_campo::vex_input(this));
    box->ReadProperties(Ui::PropertyBag());
    box->setGeometry(twips(left, labelTop + 240, boxWidth, 285));
    return box;
}

void ConfigWindow::buttons(int confLeft, int cancelLeft) {
    btConf = new vexBotoes::vexBotao(this);
    btConf->setObjectName(QStringLiteral("btConf"));
    btConf->setCaption(QStringLiteral("&Confirmar"));
    btConf->setGeometry(twips(confLeft, 4080, 1200, 465));
    btCancelar = new vexBotoes::vexBotao(this);
    btCancelar->setObjectName(QStringLiteral("btCancelar"));
    btCancelar->setCaption(QStringLiteral("Ca&ncelar"));
    btCancelar->setGeometry(twips(cancelLeft, 4080, 1215, 465));
    connect(btConf, &vexBotoes::vexBotao::Click, this, [this] {
        // A save that fails leaves the window open with the user's edits.
        Ui::Guard([&] {
            Gravar();
            close();
        });
    });
    connect(btCancelar, &vexBotoes::vexBotao::Click, this, [this] { close(); });
    Ui::KeepTextsFitted(this);
}

void ConfigWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_loaded) return;
    // Set before loading, so showing the window again neither moves it nor overwrites edits, even
    // if the load failed.
    m_loaded = true;
    centreOnScreen(this);
    Ui::Guard([&] { carrega(); });
}

void ConfigWindow::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter painter(this);
    // The band keeps 120 twips free on each side, hence 240 off its width: 2400 gives 2160.
    paintDecoration(painter, twips(120, 120, m_bandTwips - 240, 3840));
}

} // namespace vexCom::detail
