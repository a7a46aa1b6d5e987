/*
 * Edits the five ERP settings in rows tied by index to kNextChaves, and holds a second panel,
 * frameBusca, that lies over them while an installation is searched for. The search goes from
 * openSearch, which fills the drive list, through search, which lists the files found, to
 * takeChosen, which puts the folder into the first two fields. Nothing reaches the settings file
 * until confirm writes all five rows. percurso must be set before Form_Load.
 */
#include "frmNext.h"
#include "ControlArray.h"
#include "DialogSupport.h"
#include "FitText.h"
#include "Parametros.h"
#include "Services.h"
#include "Twips.h"
#include "cFindFile.h"
#include "vexBotao.h"
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStorageInfo>

namespace vex_geral {

using DialogSupport::button;
using DialogSupport::twips;

namespace {

// Same order as titles in the constructor; the first two entries are the paths, which takeChosen
// and the folder buttons fill.
const DialogSupport::Chave kNextChaves[] = {
    {Parametros::LerNext_PercWindows, Parametros::GravarNext_PercWindows},
    {Parametros::LerNext_PercLog, Parametros::GravarNext_PercLog},
    {Parametros::LerNext_Empresa, Parametros::GravarNext_Empresa},
    {Parametros::LerNext_Login, Parametros::GravarNext_Login},
    {Parametros::LerNext_Password, Parametros::GravarNext_Password},
};

void paintWhite(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    // A palette colour alone is not painted on a child; the fill makes frameBusca opaque, so the
    // fields below it do not show through.
    w->setAutoFillBackground(true);
}

} // namespace

frmNext::frmNext(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNext"));
    setWindowTitle(QStringLiteral("Configuração da Ligação ao Sage Next"));
    // Fixed single border, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Ui::twipsToPx(5640), Ui::twipsToPx(3225));
    paintWhite(this);

    Titulo = new Ui::ControlArray<QLabel>(QStringLiteral("Titulo"), this);
    Campo = new Ui::ControlArray<QLineEdit>(QStringLiteral("Campo"), this);
    btLista = new Ui::ControlArray<vexBotoes::vexBotao>(QStringLiteral("btLista"), this);
    const char* titles[] = {"Percurso Next", "Percurso Log", "Código Empresa", "Utilizador", "Password"};
    for (int i = 0; i < 5; ++i) {
        // Rows are 420 twips apart: the last starts at 240 + 4 * 420 = 1920 and ends at 2235,
        // clear of the buttons at 2520.
        const int top = 240 + i * 420;
        auto* l = Titulo->Add(i, new QLabel(QString::fromUtf8(titles[i]), this));
        l->setGeometry(twips(120, top + 30, 1455, 255));
        auto* c = Campo->Add(i, new QLineEdit(this));
        c->setGeometry(twips(1680, top, i < 2 ? 3360 : 3840, 315));
        l->setBuddy(c);
        DialogSupport::enterMovesOn(c, i > 0);
        if (i < 2) {
            auto* b = btLista->Add(i, new vexBotoes::vexBotao(this));
            b->setCaption(QStringLiteral("..."));
            b->setGeometry(twips(5100, top, 420, 315));
        }
    }
    (*Campo)[4]->setEchoMode(QLineEdit::Password);

    btProc = button(this, "btProc", QStringLiteral("&Procurar NEXT"), twips(120, 2520, 1695, 465));
    btConf = button(this, "btConf", QStringLiteral("&Confirmar"), twips(3000, 2520, 1215, 465));
    btCancelar = button(this, "btCancelar", QStringLiteral("Ca&ncelar"), twips(4305, 2520, 1215, 465));
    btCancelar->setCausesValidation(false);

    frameBusca = new QGroupBox(QStringLiteral("Pesquisar o local de instalação do SAGE NEXT"), this);
    frameBusca->setObjectName(QStringLiteral("frameBusca"));
    frameBusca->setGeometry(twips(60, 60, 5520, 3105));
    paintWhite(frameBusca);
    Drive = new QComboBox(frameBusca);
    Drive->setObjectName(QStringLiteral("Drive"));
    Drive->setGeometry(twips(120, 330, 2895, 315));
    vexBotao1 = button(frameBusca, "vexBotao1", QStringLiteral("&Iniciar a pesquisa"), twips(3120, 300, 2280, 375));
    Lista = new QListWidget(frameBusca);
    Lista->setObjectName(QStringLiteral("Lista"));
    Lista->setGeometry(twips(120, 780, 5280, 1560));
    vexBSBS = button(frameBusca, "vexBSBS", QStringLiteral("Pesquisar Sage Business Suite"), twips(120, 2490, 2940, 465));
    vexBSBS->setHidden(true);
    vexBotao2 = button(frameBusca, "vexBotao2", QStringLiteral("&Confirmar"), twips(3120, 2490, 1080, 465));
    vexBotao2->setEnabled(false);
    btCancelarBusca = button(frameBusca, "btCancelarBusca", QStringLiteral("Ca&ncelar"), twips(4260, 2490, 1080, 465));
    btCancelarBusca->setCausesValidation(false);
    frameBusca->setHidden(true);
    Lista->installEventFilter(this);

    btLista->on(&vexBotoes::vexBotao::Click, this, [this](int index) { Ui::Guard([&] { chooseFolder(index); }); });
    DialogSupport::onSave(btConf, this, failure, [this] { confirm(); });
    connect(btCancelar, &vexBotoes::vexBotao::Click, this, [this] { reject(); });
    connect(btProc, &vexBotoes::vexBotao::Click, this, [this] { Ui::Guard([&] { openSearch(); }); });
    connect(vexBotao1, &vexBotoes::vexBotao::Click, this, [this] { Ui::Guard([&] { search(); }); });
    connect(Lista, &QListWidget::itemClicked, this, [this] { vexBotao2->setEnabled(true); });
    connect(Lista, &QListWidget::itemDoubleClicked, this, [this] { takeChosen(); });
    connect(vexBotao2, &vexBotoes::vexBotao::Click, this, [this] { takeChosen(); });
    connect(btCancelarBusca, &vexBotoes::vexBotao::Click, this, [this] { hideSearch(); });
    Ui::KeepTextsFitted(this);
}

frmNext::~frmNext() = default;

bool frmNext::eventFilter(QObject* watched, QEvent* e) {
    // Keeps the panel's confirm button in step with the selection when the list gains or loses
    // focus; a current item need not be a selected one, so both are tested. The event is then
    // passed on to the base class.
    if (watched == Lista && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        vexBotao2->setEnabled(Lista->currentItem() != nullptr && Lista->currentItem()->isSelected());
    return QDialog::eventFilter(watched, e);
}

void frmNext::Form_Load() {
    DialogSupport::centre(this);
    for (int i = 0; i < 5; ++i) (*Campo)[i]->setText(kNextChaves[i].ler(percurso));
}

void frmNext::confirm() {
    for (int i = 0; i < 5; ++i) kNextChaves[i].gravar(percurso, (*Campo)[i]->text());
}

void frmNext::chooseFolder(int index) {
    const std::optional<QString> folder =
        Ui::Services::folderDialog().chooseFolder(QStringLiteral("Select your Windows\\System\\ directory"), (*Campo)[index]->text());
    // No choice or an empty one leaves the field as it was.
    if (folder && !folder->isEmpty()) (*Campo)[index]->setText(*folder);
}

void frmNext::fillDrives() {
    Drive->clear();
    const QString c = DialogSupport::driveC();
    // The folder standing for drive C: comes first, so it is entry 0, the fallback in openSearch.
    Drive->addItem(QStringLiteral("c: [%1]").arg(QDir::toNativeSeparators(c)), c);
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady()) continue;
        QString root = s.rootPath();
        // With the final slash, openSearch compares whole folder names: /data/ does not match
        // /database/.
        if (!root.endsWith(u'/')) root += u'/';
        // Skips a volume whose root is already listed, such as the one given as c:.
        if (Drive->findData(root) < 0) Drive->addItem(root, root);
    }
}

// The path is kept as item data because the text of the c: entry is only for display.
QString frmNext::DriveRoot() const { return Drive->currentData().toString(); }

void frmNext::openSearch() {
    frameBusca->setHidden(false);
    frameBusca->raise();
    fillDrives();
    // The drive of the current folder: the longest root that holds it.
    const QString here = QDir::currentPath() + u'/';
    // With roots / and /home/ and a current folder below /home, the lengths 1 and 6 make /home/
    // win. If no root matches, entry 0 stays chosen.
    int best = 0, bestLength = -1;
    for (int i = 0; i < Drive->count(); ++i) {
        const QString root = Drive->itemData(i).toString();
        if (here.startsWith(root) && root.size() > bestLength) {
            best = i;
            bestLength = int(root.size());
        }
    }
    Drive->setCurrentIndex(best);
    Lista->clear();
    vexBotao2->setEnabled(false);
    vexBotao1->setFocus();
}

void frmNext::search() {
    vexBotao1->setCaption(QStringLiteral("Pesquisa em curso..."));
    // Blocks a second start while this search is running.
    vexBotao1->setEnabled(false);
    Lista->clear();
    // Deleting the finder of the last search also ends its connections, so only the new one feeds
    // the list.
    delete clsFind;
    clsFind = new cFindFile(this);
    clsFind->setPath(DriveRoot());
    clsFind->setFileSpec(DialogSupport::MarcaErp);
    // Connected before FindAll so that the files it reports reach the list; the result in found is
    // not used.
    connect(clsFind, &cFindFile::FoundFile, this, [this](QString& name, bool&) { Lista->addItem(name); });
    connect(clsFind, &cFindFile::EndFindFiles, this, [](int&) {
        Ui::MsgBox(QStringLiteral("fim da pesquisa"), Ui::vbInformation, QStringLiteral("Configuração da Ligação Sage Next"));
    });
    VBA::Variant found;
    clsFind->FindAll(found);
    vexBotao1->setCaption(QStringLiteral("&Iniciar Pesquisa"));
    vexBotao1->setEnabled(true);
}

void frmNext::takeChosen() {
    QListWidgetItem* item = Lista->currentItem();
    const QString text = item && item->isSelected() ? item->text() : QString();
    // Either kind of slash ends the folder: C:\Next\a.exe has its last one at 7, so the first 8
    // characters are kept. With nothing selected the text is empty, and both fields are cleared.
    const int last = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
    const QString folder = last < 0 ? QString() : text.left(last + 1);
    (*Campo)[0]->setText(folder);
    (*Campo)[1]->setText(folder);
    hideSearch();
}

void frmNext::hideSearch() {
    // Shared by taking and cancelling; focus goes to the first path field, since the list or
    // button that had it is now hidden.
    frameBusca->setHidden(true);
    (*Campo)[0]->setFocus();
}

} // namespace vex_geral
