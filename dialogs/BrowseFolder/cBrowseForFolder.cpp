/*
 * Runs the folder dialog and turns its messages into signals. BrowseForFolder makes the paths
 * full, builds a BrowseDialog and waits in a local event loop until it ends. Meanwhile the dialog
 * calls callback, which answers with sendMessage and emits the signals, whose by-reference
 * arguments carry the handlers' answers back. m_shown is true from just before the dialog shows
 * until that wait ends; SetFolder, SetStatus and dialogWindow go through dialog(), which raises
 * 26002 at other times.
 */
#include "cBrowseForFolder.h"
#include "BrowseDialog.h"
#include "SystemFolders.h"
#include "VbError.h"
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vex_BrowseFolder {

namespace {
const QString kSource = QStringLiteral("vex_BrowseFolder.cBrowseForFolder");

// The number is errSystemBase plus errno: EINVAL, 22 on Linux, gives -2147192504 + 22 =
// -2147192482.
[[noreturn]] void systemError(int code, const QString& source) {
    VBA::Raise(cBrowseForFolder::errSystemBase + code, source, QString::fromLocal8Bit(std::strerror(code)).left(256));
}
} // namespace

QString FullPath(const QString& path, const QString& source) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.contains(QChar(0))) systemError(EINVAL, source);
    if (!QDir::isAbsolutePath(p)) {
        // getcwd allocates the buffer itself here, so it must be freed once base holds a copy.
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) systemError(errno, source);
        const QString base = QString::fromLocal8Bit(cwd);
        std::free(cwd);
        p = base + QLatin1Char('/') + p;
    }
    // Works on the text alone: with /x as the current folder, "a\b\.." becomes /x/a, and links are
    // not followed.
    return QDir::cleanPath(p);
}

cBrowseForFolder::~cBrowseForFolder() {
    if (m_dialog) m_dialog->reject();
}

QString cBrowseForFolder::SpecialFolderLocation(int eFolder) const {
    try {
        return Win32::SpecialFolderPath(eFolder);
    } catch (...) {
        return QString();   // the lookup never raises
    }
}

void cBrowseForFolder::notDisplayed() const {
    VBA::Raise(errNotDisplayed, kSource, QStringLiteral("Operation invalid unless dialog is displayed."));
}

Win32::HWND cBrowseForFolder::dialogWindow() const { return Win32::HandleOf(dialog()); }

BrowseDialog* cBrowseForFolder::dialog() const {
    if (!m_shown || !m_dialog) notDisplayed();
    return m_dialog;
}

QString cBrowseForFolder::BrowseForFolder() {
    BrowseDialog::Options o;
    o.title = Title;
    if (!RootDir.isEmpty()) {
        RootDir = FullPath(RootDir, kSource);
        if (QFileInfo(RootDir).isDir()) o.root = RootDir;
    }
    m_start.clear();
    if (!InitialDir.isEmpty()) {
        InitialDir = FullPath(InitialDir, kSource);
        if (QFileInfo(InitialDir).isDir()) m_start = InitialDir;
    }
    o.statusText = StatusText;
    o.editBox = EditBox;
    o.validate = ValidateEditBox;
    o.newUi = UseNewUI;

    auto* d = new BrowseDialog(o, [this](BrowseDialog* dlg, int msg, const QString& v) { return callback(dlg, msg, v); },
                               Win32::WidgetOf(hwndOwner));
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    m_dialog = d;
    // Set before show(), so a handler that runs while the dialog opens can already call SetFolder
    // or SetStatus.
    m_shown = true;
    QEventLoop loop;
    connect(d, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(d, &QObject::destroyed, &loop, &QEventLoop::quit);
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
    // If the dialog was closed while opening, finished has already passed and the loop would never
    // quit.
    if (m_dialog && m_dialog->isVisible()) loop.exec();
    m_shown = false;
    QString result;
    m_displayName.clear();
    // Null when the dialog was destroyed during the wait; the result then stays empty.
    if (m_dialog) {
        result = m_dialog->chosenPath();
        m_displayName = m_dialog->displayName();
        m_dialog->hide();
        m_dialog->deleteLater();
    }
    m_dialog = nullptr;
    m_start.clear();
    return result;
}

int cBrowseForFolder::callback(BrowseDialog* d, int msg, const QString& value) {
    switch (msg) {
    case BFFM_INITIALIZED:
        if (!m_start.isEmpty()) d->sendMessage(BFFM_SETSELECTION, m_start);
        emit Initialized();
        return 0;
    case BFFM_SELCHANGED: {
        d->sendMessage(BFFM_SETSTATUSTEXT, value);
        bool allow = true;
        emit SelectionChanged(value, allow);
        // The pointer is compared after the signal because a handler may have destroyed the
        // dialog, which nulls m_dialog.
        if (!allow && m_dialog == d) d->sendMessage(BFFM_ENABLEOK, 0);
        return 0;
    }
    case BFFM_VALIDATEFAILED: {
        d->sendMessage(BFFM_ENABLEOK, 0);
        const QString status = QStringLiteral("Path invalid: ") + value;
        d->sendMessage(BFFM_SETSTATUSTEXT, status);
        bool keep = false;
        emit ValidationFailed(status, keep);
        return keep ? 1 : 0;
    }
    default: return 0;
    }
}

void cBrowseForFolder::SetFolder(const QString& sPath) {
    BrowseDialog* d = dialog();
    d->sendMessage(BFFM_SETSELECTION, FullPath(sPath, kSource));
    d->activateWindow();
    d->setFocus();
}

void cBrowseForFolder::SetStatus(const QString& sText) { dialog()->sendMessage(BFFM_SETSTATUSTEXT, sText); }

} // namespace vex_BrowseFolder
