/*
 * Lets the user pick a folder in a tree and reports what happens to the owner's callback. The
 * constructor builds the controls, the first show sends the initialized message, and each change
 * of the current folder sends another. The owner can call sendMessage from inside its callback;
 * selecting a folder that way leads back to the callback. Folders asked for by the owner or typed
 * in the edit box pass through inTree, which gives them the tree's own name or refuses them. Only
 * confirm stores a chosen folder, just before it accepts.
 */
#include "BrowseDialog.h"
#include "Services.h"
#include "Twips.h"
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

namespace vex_BrowseFolder {

BrowseDialog::BrowseDialog(const Options& options, Callback callback, QWidget* parent)
    : QDialog(parent), m_options(options), m_callback(std::move(callback)) {
    setObjectName(QStringLiteral("BrowseForFolder"));
    setWindowTitle(QStringLiteral("Procurar Pasta"));
    lblTitle = new QLabel(options.title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    // cleanPath drops a trailing slash, which inTree counts on when it appends one to compare.
    m_rootPath = options.root.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(options.root);
    m_realRoot = QFileInfo(m_rootPath).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the name as given then serves
    // for both.
    if (m_realRoot.isEmpty()) m_realRoot = m_rootPath;
    model = new QFileSystemModel(this);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setReadOnly(true);
    model->setRootPath(m_rootPath);
    tree = new QTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setModel(model);
    for (int c = 1; c < model->columnCount(); ++c) tree->hideColumn(c);
    tree->setHeaderHidden(true);
    tree->setRootIndex(model->index(m_rootPath));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::RichText);
    lblStatus->setWordWrap(true);
    lblStatus->setVisible(options.statusText);
    txtEdit = new QLineEdit(this);
    txtEdit->setObjectName(QStringLiteral("txtEdit"));
    txtEdit->setVisible(options.editBox);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { Ui::Guard([this] { confirm(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Folders load in the background: keep the selection in view as they arrive.
    connect(model, &QFileSystemModel::directoryLoaded, this, [this] {
        if (tree->currentIndex().isValid()) tree->scrollTo(tree->currentIndex());
    });
    // Connected after setModel, because that call gives the tree a new selection model.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Ui::Guard([this] { selectionMoved(); }); });
    // The classic dialog has a fixed size; the newer one can be resized.
    const QSize size(Ui::twipsToPx(4800), Ui::twipsToPx(5400));
    if (options.newUi) {
        resize(size);
        setSizeGripEnabled(true);
        setMinimumSize(Ui::twipsToPx(3600), Ui::twipsToPx(3600));
    } else {
        setFixedSize(size);
    }
    layoutControls();
}

// Works from both ends: y moves down past the title, bottom moves up past the buttons and the
// optional rows, and the tree gets what is left between them.
void BrowseDialog::layoutControls() {
    const int m = 8, w = width() - 2 * m;
    int y = m;
    const int titleH = qMax(lblTitle->heightForWidth(w), lblTitle->sizeHint().height());
    lblTitle->setGeometry(m, y, w, titleH);
    y += titleH + 4;
    const int buttonH = qMax(Ui::twipsToPx(345), cmdOK->sizeHint().height());
    const int buttonW = qMax(Ui::twipsToPx(1125), qMax(cmdOK->sizeHint().width(), cmdCancel->sizeHint().width()));
    int bottom = height() - m - buttonH;
    // The resizable dialog keeps its bottom right corner for the size grip.
    const int right = width() - m - (m_options.newUi ? 14 : 0);
    cmdCancel->setGeometry(right - buttonW, bottom, buttonW, buttonH);
    cmdOK->setGeometry(right - 2 * buttonW - 6, bottom, buttonW, buttonH);
    bottom -= 6;
    if (m_options.editBox) {
        const int h = txtEdit->sizeHint().height();
        bottom -= h;
        txtEdit->setGeometry(m, bottom, w, h);
        bottom -= 4;
    }
    if (m_options.statusText) {
        // At least one line high, so an empty status text still keeps its row.
        const int h = qMax(lblStatus->heightForWidth(w), lblStatus->fontMetrics().height());
        bottom -= h;
        lblStatus->setGeometry(m, bottom, w, h);
        bottom -= 4;
    }
    tree->setGeometry(m, y, w, qMax(40, bottom - y));
}

void BrowseDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (isWindow()) layoutControls();
}

void BrowseDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_initialized) return;
    // Set before the callback runs, so that the message goes out once even if the owner causes
    // another show.
    m_initialized = true;
    Ui::Guard([this] {
        m_callback(this, BFFM_INITIALIZED, QString());
        // The root is the default only when the owner has selected nothing in its callback.
        if (!tree->currentIndex().isValid()) select(m_rootPath);
    });
}

QString BrowseDialog::selectedPath() const {
    const QModelIndex i = tree->currentIndex();
    return i.isValid() ? model->filePath(i) : QString();
}

// Decides by the real paths, with links resolved, and only then looks for the name to return.
// Missing paths and plain files give an empty string.
QString BrowseDialog::inTree(const QString& path) const {
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !info.isDir()) return {};
    const auto under = [](const QString& p, const QString& root) {
        // The added slash keeps /home/ana2 from passing as a folder below /home/ana. The root "/"
        // is handled apart, since "//" would match nothing.
        return root == QLatin1String("/") || p == root || p.startsWith(root + QLatin1Char('/'));
    };
    if (!under(real, m_realRoot)) return {};
    // The name as given when it leads to the same folder without leaving the root's name.
    const QString clean = QDir::cleanPath(path);
    // cleanPath removes ".." by text alone, without following links. If /r/link leads to /r/a/b,
    // then /r/link/.. cleans to /r but really is /r/a, so the cleaned name counts only if it
    // reaches the same folder.
    if (under(clean, m_rootPath) && QFileInfo(clean).canonicalFilePath() == real) return clean;
    if (real == m_realRoot) return m_rootPath;
    // Moves the part below the real root onto the root as given: with /home/link leading to
    // /data/x, /data/x/docs becomes /home/link/docs.
    const QString below = m_realRoot == QLatin1String("/") ? real.mid(1) : real.mid(m_realRoot.size() + 1);
    return m_rootPath == QLatin1String("/") ? m_rootPath + below : m_rootPath + QLatin1Char('/') + below;
}

void BrowseDialog::select(const QString& path) {
    const QString folder = inTree(path);
    if (folder.isEmpty()) return;   // not in the tree: no new selection
    const QModelIndex i = model->index(folder);
    if (!i.isValid()) return;
    // A change of the current item runs selectionMoved, so the owner is told of selections it
    // asked for itself.
    tree->setCurrentIndex(i);
    tree->scrollTo(i);
}

int BrowseDialog::sendMessage(int msg, const QVariant& lParam) {
    switch (msg) {
    case BFFM_SETSTATUSTEXT: {
        m_status = lParam.toString();
        // A long path wraps after its separators instead of running past the line.
        QString shown = m_status.toHtmlEscaped();
        // Comes after the escaping, which would otherwise turn the inserted entity into visible
        // text. The entity is a zero-width space, where a line may break.
        shown.replace(QLatin1Char('/'), QStringLiteral("/&#8203;"));
        lblStatus->setText(QStringLiteral("<span>%1</span>").arg(shown));
        // The new text may need more or fewer lines, which moves the tree's lower edge.
        if (isWindow()) layoutControls();
        return 1;
    }
    case BFFM_ENABLEOK: cmdOK->setEnabled(lParam.toInt() != 0); return 1;
    case BFFM_SETSELECTION: select(lParam.toString()); return 1;
    default: return 0;
    }
}

void BrowseDialog::selectionMoved() {
    const QString path = selectedPath();
    // Done before the callback, so an owner that disables OK for this folder has the last word,
    // and the next folder starts enabled again.
    cmdOK->setEnabled(true);
    if (m_options.editBox) txtEdit->setText(path == QLatin1String("/") ? path : QFileInfo(path).fileName());
    m_callback(this, BFFM_SELCHANGED, path);
}

void BrowseDialog::confirm() {
    QString chosen = selectedPath();
    if (m_options.editBox) {
        const QString typed = txtEdit->text().trimmed();
        const QString selectedName = chosen == QLatin1String("/") ? chosen : QFileInfo(chosen).fileName();
        // The edit box holds the selected folder's name until the user types, so an equal name
        // means the tree decides.
        if (!typed.isEmpty() && typed != selectedName) {
            // A name that leads out of the tree names no folder of it, as one that does not exist.
            const QString folder = inTree(QDir::isAbsolutePath(typed) ? typed : QDir(chosen).filePath(typed));
            if (!folder.isEmpty()) {
                chosen = folder;
            } else if (m_options.validate) {
                // Reached only when the owner asked for validation; otherwise a name that is not
                // found is ignored and the tree's selection is used. An answer other than 1 ends
                // the dialog as cancelled.
                if (m_callback(this, BFFM_VALIDATEFAILED, typed) == 1) return;   // kept open
                m_result.clear();
                m_displayName.clear();
                reject();
                return;
            }
        }
    }
    if (chosen.isEmpty()) return;
    m_result = chosen;
    m_displayName = chosen == QLatin1String("/") ? chosen : QFileInfo(chosen).fileName();
    accept();
}

} // namespace vex_BrowseFolder
