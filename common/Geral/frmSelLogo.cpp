/*
 * Browses folders for a picture and keeps its bytes in the Logotipo field of row 1 of vex_sistema.
 * setDirPath() is the centre of the browsing: it sets m_dirPath, from which the drive, folder and
 * file lists are refilled. Choosing a file leads to preview(), and confirming leads to
 * GravarImagem() once the viewer has shown the file. LerImagem() goes the other way, from the row
 * through a temporary file to the viewer. mybd must be set before Form_Load(), which already reads
 * the row. m_filling mutes the list signals during refills.
 */
#include "frmSelLogo.h"
#include "Placement.h"
#include "CDataAccess.h"
#include "ControlArray.h"
#include "FitText.h"
#include "OleColor.h"
#include "ShowImg.h"
#include "Stream.h"
#include "Recordset.h"
#include "Services.h"
#include "Twips.h"
#include "cl_Directorias.h"
#include "vexBotao.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <unistd.h>

namespace vex_geral {

const QString frmSelLogo::Sql = QStringLiteral("SELECT     Logotipo, Numero From vex_sistema Where (Numero = 1)");
const QString frmSelLogo::Pattern = QStringLiteral("*.jpg;*.gif;*.bmp");

namespace {

// OLE colours hold blue in the high byte, so 0x00F2DED5 is red D5, green DE, blue F2: a pale blue.
constexpr Ui::OleColor kBack = 0x00F2DED5;
constexpr Ui::OleColor kWhite = 0xFFFFFF;
const QString kLogoSource = QStringLiteral("frmSelLogo");

QRect logoTwipsRect(int left, int top, int width, int height) {
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}

void paintBack(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Ui::toQColor(kBack));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

vexBotoes::vexBotao* button(Ui::ControlArray<vexBotoes::vexBotao>* array, QWidget* parent, const QString& caption,
                            int left, int top, int width, int height) {
    // The button is entered under index 3, not 0, so code that reaches it through the array needs
    // that index. Its setters take the twips as they are, unlike the widgets placed through
    // logoTwipsRect().
    auto* b = array->Add(3, new vexBotoes::vexBotao(parent));
    b->setCaption(caption);
    b->setLeft(left);
    b->setTop(top);
    b->setWidth(width);
    b->setHeight(height);
    return b;
}

// Removes the shown logo's file however the showing ends.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() { if (!path.isEmpty()) QFile::remove(path); }
};

} // namespace

frmSelLogo::frmSelLogo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSelLogo"));
    setWindowTitle(QStringLiteral("Seleção do Logotipo"));
    // Fixed dialog border, no minimise or maximise button, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Ui::twipsToPx(8070), Ui::twipsToPx(4065));
    paintBack(this);

    Drive = new QComboBox(this);
    Drive->setObjectName(QStringLiteral("Drive"));
    Drive->setGeometry(logoTwipsRect(120, 240, 2055, 315));
    Dir = new QListWidget(this);
    Dir->setObjectName(QStringLiteral("Dir"));
    Dir->setGeometry(logoTwipsRect(120, 600, 2055, 2790));
    Dir->setIconSize(QSize(16, 16));
    LFile = new QListWidget(this);
    LFile->setObjectName(QStringLiteral("LFile"));
    LFile->setGeometry(logoTwipsRect(2280, 240, 2295, 3150));

    Frame2 = new QGroupBox(QStringLiteral("Logotipo actual"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(logoTwipsRect(4680, 120, 3255, 3255));
    paintBack(Frame2);
    MostraImg = new vex_img::ShowImg(Frame2);
    MostraImg->setObjectName(QStringLiteral("MostraImg"));
    MostraImg->setGeometry(logoTwipsRect(120, 240, 2895, 2895));

    btConf = new Ui::ControlArray<vexBotoes::vexBotao>(QStringLiteral("btConf"), this);
    button(btConf, this, QStringLiteral("&Confirmar"), 120, 3480, 1200, 465);
    btCancelar = new Ui::ControlArray<vexBotoes::vexBotao>(QStringLiteral("btCancelar"), this);
    button(btCancelar, this, QStringLiteral("Ca&ncelar"), 6720, 3480, 1215, 465)->setCausesValidation(false);

    connect(Drive, &QComboBox::currentIndexChanged, this, [this](int) {
        // fillDrives() changes the index while it refills the list; without this test it would
        // call setDirPath() again from inside itself.
        if (m_filling) return;
        Ui::Guard([&] { setDirPath(DrivePath()); });
    });
    connect(Dir, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The path is taken out of the item first, because setDirPath() clears the list and
        // deletes the item.
        Ui::Guard([&] { setDirPath(item->data(Qt::UserRole).toString()); });
    });
    connect(LFile, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling || row < 0) return;
        Ui::Guard([&] { preview(); });
    });
    btConf->on(&vexBotoes::vexBotao::Click, this, [this](int) { Ui::Guard([&] { confirm(); }); });
    btCancelar->on(&vexBotoes::vexBotao::Click, this, [this](int) { reject(); });
    Ui::KeepTextsFitted(this);
}

frmSelLogo::~frmSelLogo() = default;

// With a cache folder of /home/user/.cache the result is /home/user/.cache/veltrix/temporario.
// Without one it lies under the temporary folder shared by all users, so the user id keeps them
// apart: /tmp/veltrix-1000/temporario for user 1000.
QString frmSelLogo::TemporaryFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) return QDir::tempPath() + QStringLiteral("/veltrix-%1/temporario").arg(getuid());
    return base + QStringLiteral("/veltrix/temporario");
}

void frmSelLogo::Form_Load() {
    Ui::CentreOnScreen(*this);

    setDirPath(QCoreApplication::applicationDirPath());
    Ui::Guard([&] { LerImagem(); }, QStringLiteral("Na função LerImagem do frmSelLogo"));
}

void frmSelLogo::LerImagem() {
    // Private to the user: the stored logo is the company's, not the machine's.
    const QString folder = TemporaryFolder();
    // The parent is created and closed to other users before the inner folder is made in it.
    cl_Directorias().Criar(QFileInfo(folder).path());
    QFile::setPermissions(QFileInfo(folder).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    cl_Directorias().Criar(folder);
    const QFileInfo info(folder);
    // isDir() follows links, so a link to a folder has to be refused by its own test. Both tests
    // come before setPermissions(), which would otherwise change the link's target. That call
    // fails on a folder owned by another user, and this too ends in error 75.
    if (!info.isDir() || info.isSymLink() ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw VBA::Error(75, kLogoSource, QStringLiteral("Path/File access error: ") + folder);

    ADODB::RecordsetPtr rs;
    mybd->GetConnectedRecordset(Sql, rs, VeltrixDataAccess::LT_Optimistic, VeltrixDataAccess::QO_UseDefault);
    if (!rs->EOF_()) {
        const VBA::Variant logo = rs->value(QStringLiteral("Logotipo"));
        // With no row or a null logo the viewer is left as it was; a caller that wants it empty
        // resets it first, as confirm() does.
        if (!logo.isNull()) {
            // Declared before the file is written, so an error in any later step still removes it.
            // The file lasts only to the end of this block, so Mostra() must be done with it when
            // it returns.
            RemoveOnExit temporary{folder + QStringLiteral("/logotipo.jpg")};
            auto stream = ADODB::Stream::create();
            stream->setType(ADODB::adTypeBinary);
            stream->Open({}, ADODB::adModeUnknown, ADODB::adOpenStreamUnspecified, {}, {});
            stream->Write(logo);
            stream->SaveToFile(temporary.path, ADODB::adSaveCreateOverWrite);
            MostraImg->setFicheiro(temporary.path);
            MostraImg->setCorDeFundo(kWhite);
            MostraImg->Mostra();
        }
    }
    rs->Close();
}

void frmSelLogo::GravarImagem(const QString& Nomeficheiro) {
    ADODB::RecordsetPtr rs;
    mybd->GetConnectedRecordset(Sql, rs, VeltrixDataAccess::LT_Optimistic, VeltrixDataAccess::QO_UseDefault);
    auto stream = ADODB::Stream::create();
    stream->setType(ADODB::adTypeBinary);
    stream->Open({}, ADODB::adModeUnknown, ADODB::adOpenStreamUnspecified, {}, {});
    // Read before the row is touched: if this throws, neither AddNew nor Update is reached and the
    // stored logo stays.
    stream->LoadFromFile(Nomeficheiro);
    // A new row gets Numero 1, the value Sql filters on, so the next read finds it.
    if (rs->EOF_()) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Numero"), 1);
    }
    rs->setValue(QStringLiteral("Logotipo"), stream->Read(ADODB::adReadAll));
    rs->Update();
    rs->Close();
    stream->Close();
}

QString frmSelLogo::DrivePath() const { return Drive->currentData().toString(); }

void frmSelLogo::setDirPath(const QString& folder) {
    const QFileInfo info(folder);
    // Thrown before m_dirPath changes, so a folder that is gone leaves the folder and file lists
    // as they were.
    if (!info.isDir()) throw VBA::Error(76, kLogoSource, QStringLiteral("Path not found"));
    // Links are resolved here, so the ancestors listed by fillDirs() are those of the real folder.
    m_dirPath = info.canonicalFilePath();
    fillDrives();
    fillDirs();
    fillFiles();
}

// Mount points stand for drives; the one holding the folder is chosen.
void frmSelLogo::fillDrives() {
    QStringList roots;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady() && !roots.contains(s.rootPath())) roots << s.rootPath();
    // The root is that of the mounted file system: for /home/user/pics with /home mounted
    // separately it is /home, not /. It is added when the volume loop left it out, so that
    // findData() below finds it.
    const QString current = QStorageInfo(m_dirPath).rootPath();
    if (!current.isEmpty() && !roots.contains(current)) roots << current;
    std::sort(roots.begin(), roots.end());
    m_filling = true;
    Drive->clear();
    for (const QString& r : roots) Drive->addItem(r, r);
    Drive->setCurrentIndex(Drive->findData(current));
    m_filling = false;
}

// The folder's ancestors, the folder itself, then its subfolders, indented as a tree.
void frmSelLogo::fillDirs() {
    static const QFileIconProvider icons;
    Dir->clear();
    QStringList chain;
    // Climbs to the root, putting each parent in front: /home/user gives /, /home, /home/user at
    // depths 0, 1 and 2. Its subfolders then get depth 3, an indent of 6 spaces. A failed cdUp()
    // also ends the climb.
    for (QDir d(m_dirPath);; ) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp()) break;
    }
    auto add = [&](const QString& path, int depth, bool current) {
        // The root has an empty file name, so its path serves as the text. The full path goes into
        // the item data, since the indented text cannot be used as one.
        const QString name = QDir(path).isRoot() ? path : QFileInfo(path).fileName();
        auto* item = new QListWidgetItem(icons.icon(QFileIconProvider::Folder), QString(depth * 2, u' ') + name, Dir);
        item->setData(Qt::UserRole, path);
        if (current) Dir->setCurrentItem(item);
    };
    for (int i = 0; i < chain.size(); ++i) add(chain[i], i, i == chain.size() - 1);
    // Folders only: the Dirs filter also lets through links to FIFOs and devices.
    const QStringList subs = QDir(m_dirPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& s : subs) {
        const QString path = QDir(m_dirPath).filePath(s);
        if (QFileInfo(path).isDir()) add(path, int(chain.size()), false);
    }
}

void frmSelLogo::fillFiles() {
    m_filling = true;
    LFile->clear();
    QDir d(m_dirPath);
    // Name filters ignore case here, as QDir::CaseSensitive is not set, so LOGO.JPG is listed too.
    d.setNameFilters(Pattern.split(u';'));
    d.setFilter(QDir::Files);
    d.setSorting(QDir::Name | QDir::IgnoreCase);
    // Regular files only (a link to a FIFO or a device names none).
    for (const QString& f : d.entryList())
        if (QFileInfo(d.filePath(f)).isFile()) LFile->addItem(f);
    // No file starts out chosen, so confirming right after a change of folder stores nothing.
    LFile->setCurrentRow(-1);
    m_filling = false;
}

QStringList frmSelLogo::Files() const {
    QStringList out;
    for (int i = 0; i < LFile->count(); ++i) out << LFile->item(i)->text();
    return out;
}

QString frmSelLogo::FileName() const { return LFile->currentItem() ? LFile->currentItem()->text() : QString(); }

void frmSelLogo::setFileName(const QString& name) {
    const QList<QListWidgetItem*> found = LFile->findItems(name, Qt::MatchExactly);
    // A name that is not listed clears the choice. Choosing the name already current changes no
    // row and so shows no new preview.
    LFile->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

QString frmSelLogo::chosenPath() const { return QDir(m_dirPath).filePath(FileName()); }

// The result of Mostra() is not used here; confirm() shows the file again and decides by it.
void frmSelLogo::preview() {
    Frame2->setTitle(QStringLiteral("Prever"));
    MostraImg->setFicheiro(chosenPath());
    MostraImg->setCorDeFundo(kWhite);
    MostraImg->Mostra();
}

void frmSelLogo::confirm() {
    // With no file chosen the window is accepted and the stored logo stays unchanged.
    if (!FileName().trimmed().isEmpty()) {
        // A file the viewer cannot show is no logo: its box has been shown, nothing is stored.
        MostraImg->setFicheiro(chosenPath());
        MostraImg->setCorDeFundo(kWhite);
        if (!MostraImg->Mostra()) {
            Frame2->setTitle(QStringLiteral("Logotipo actual"));
            // Emptied first because LerImagem() draws nothing when no logo is stored, and the
            // rejected file's view would remain. Returning without accept() keeps the window open
            // for another choice.
            MostraImg->Reset();
            LerImagem();
            return;
        }
        GravarImagem(chosenPath());
    }
    accept();
}

} // namespace vex_geral
