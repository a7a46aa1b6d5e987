/*
 * Searches a drive folder for the ERP's marker file and turns the user's choice into one text.
 * Pesquisa() runs a cFindFile whose signals fill Combo1, run the progress timer and set the
 * closing message, and it returns when FindAll does. Both buttons, the title bar and Esc end in
 * answer(). LocalizacaoNext carries the result and also tells a running search to stop.
 */
#include "frmProc.h"
#include "DialogSupport.h"
#include "FitText.h"
#include "Services.h"
#include "Twips.h"
#include "cFindFile.h"
#include "vexBotao.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

namespace vex_geral {

using DialogSupport::button;
using DialogSupport::twips;

namespace {
const QString kCancelar = QStringLiteral("CANCELAR");
const QString kProcura = QStringLiteral("A procura do SAGE NEXT");

} // namespace

frmProc::frmProc(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProc"));
    setWindowTitle(QStringLiteral("Localização do ERP SAGE NEXT"));
    // Fixed dialog border, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Ui::twipsToPx(5280), Ui::twipsToPx(2130));

    Label1 = new QLabel(kProcura, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(twips(120, 120, 5040, 555));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // Typed text stays out of the list, which holds only search hits; btConf still reads it
    // through currentText().
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setGeometry(twips(120, 780, 5040, 315));
    btConf = button(this, "btConf", QStringLiteral("&Confirmar"), twips(2640, 1440, 1215, 465));
    btCancelarBusca = button(this, "btCancelarBusca", QStringLiteral("Ca&ncelar"), twips(3945, 1440, 1215, 465));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    connect(Timer1, &QTimer::timeout, this, [this] { tick(); });
    connect(btConf, &vexBotoes::vexBotao::Click, this, [this] {
        const QString text = Combo1->currentText();
        // Only a path to the marker file says where the ERP is.
        answer(DialogSupport::blank(text) || !text.contains(DialogSupport::MarcaErp, Qt::CaseInsensitive) ? kCancelar : text);
    });
    connect(btCancelarBusca, &vexBotoes::vexBotao::Click, this, [this] { answer(kCancelar); });
    Ui::KeepTextsFitted(this);
}

frmProc::~frmProc() = default;

void frmProc::answer(const QString& value) {
    // The first answer stands: a close after a button press finds the text filled, and only hides
    // and emits again. The test works because no caller passes an empty value.
    if (LocalizacaoNext.isEmpty()) LocalizacaoNext = value;
    hide();
    emit Respondeu();
}

void frmProc::closeEvent(QCloseEvent* e) {
    answer(kCancelar);
    e->accept();
}

void frmProc::reject() { answer(kCancelar); }

void frmProc::tick() {
    // Counts 1 to 50, then 51 becomes 0, so the dots start again after 51 ticks of 100 ms, about 5
    // seconds.
    if (++m_dots > 50) m_dots = 0;
    Label1->setText(kProcura + QString(m_dots, u'.'));
    repaint();
}

void frmProc::Pesquisa() {
    Combo1->clear();
    // Drops the finder of an earlier search together with its connections. Not to be called while
    // searching() is true, since the finder deleted would be the one whose FindAll is running.
    delete clsFind;
    clsFind = new cFindFile(this);
    clsFind->setPath(DialogSupport::driveC());
    clsFind->setFileSpec(DialogSupport::MarcaErp);
    connect(clsFind, &cFindFile::BeginFindFiles, this, [this] {
        Timer1->start();
        setEnabled(false);
    });
    connect(clsFind, &cFindFile::FoundFile, this, [this](QString& name, bool& cancel) {
        // A window already left needs no more.
        if (!LocalizacaoNext.isEmpty()) {
            cancel = true;
            return;
        }
        Combo1->addItem(name);
        // Keeps the first hit shown while later ones join the list.
        Combo1->setCurrentIndex(0);
    });
    connect(clsFind, &cFindFile::EndFindFiles, this, [this](int& count) {
        if (count >= 2)
            Label1->setText(QStringLiteral("Pesquisa terminada. \r\nDeve escolher a localização correcta."));
        else if (count == 1)
            Label1->setText(QStringLiteral("Pesquisa terminada"));
        else
            Label1->setText(QStringLiteral("Pesquisa terminada.\r\nNão foi possivel localizar o SAGE NEXT."));
        Timer1->stop();
        setEnabled(true);
    });
    m_searching = true;
    Timer1->start();
    VBA::Variant found;
    clsFind->FindAll(found);
    // Repeated here for a FindAll that returns without raising EndFindFiles.
    Timer1->stop();
    setEnabled(true);
    // Cleared before the signal, so a receiver that asks searching() gets false.
    m_searching = false;
    emit PesquisaTerminada();
}

} // namespace vex_geral
