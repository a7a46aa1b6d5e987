/*
 * Places the dialog that cBrowseForFolder opens inside a window of the host. Show blocks in
 * BrowseForFolder; when the dialog reports Initialized, embed reparents it into the host's window,
 * and an event filter keeps it at that window's size. Reload stores a path and closes the dialog,
 * so Show's loop opens another one there; an ending without such a path leaves the loop. m_host
 * decides who is told: once it is null, the host hears nothing more.
 */
#include "cCaptureBF.h"
#include "BrowseDialog.h"
#include "Services.h"
#include <QEvent>
#include <utility>

namespace vex_BrowseFolder {

cCaptureBF::cCaptureBF(QObject* parent) : QObject(parent), m_browse(new cBrowseForFolder(this)) {
    connect(m_browse, &cBrowseForFolder::Initialized, this, [this] { Ui::Guard([this] { embed(); }); });
    connect(m_browse, &cBrowseForFolder::SelectionChanged, this, [this](const QString& sPath, bool&) {
        Ui::Guard([&] {
            if (m_host) m_host->SelectionChanged(sPath);
        });
    });
}

cCaptureBF::~cCaptureBF() {
    m_host = nullptr;
    Unload();
}

void cCaptureBF::Show(ICaptureBF* iwp) {
    m_host = iwp;
    for (;;) {
        m_reloadTo.reset();
        m_browse->BrowseForFolder();
        if (!m_reloadTo) break;
        m_browse->InitialDir = *m_reloadTo;   // a new browser in the same host, started from here
    }
    if (m_hostWidget) m_hostWidget->removeEventFilter(this);
    // m_host is cleared before the call, so the host hears Unload once; after Unload here it is
    // already null and the call is skipped.
    if (ICaptureBF* host = std::exchange(m_host, nullptr)) host->Unload();
}

void cCaptureBF::embed() {
    if (!m_host) return;
    QWidget* host = Win32::WidgetOf(m_host->CapturehWnd());
    BrowseDialog* d = m_browse->dialog();
    if (host) {
        // setParent hides the widget, so its visibility is noted first and restored at the end.
        const bool visible = d->isVisible();
        d->setWindowModality(Qt::NonModal);
        d->setParent(host, Qt::Widget);
        d->setSizeGripEnabled(false);
        d->setMinimumSize(0, 0);
        d->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        d->setGeometry(host->rect());
        d->tree->setGeometry(d->rect());
        d->tree->raise();
        // The tree covers the whole host: what lay beneath it is not shown at all.
        for (QWidget* under : {static_cast<QWidget*>(d->lblTitle), static_cast<QWidget*>(d->lblStatus),
                               static_cast<QWidget*>(d->txtEdit), static_cast<QWidget*>(d->cmdOK),
                               static_cast<QWidget*>(d->cmdCancel)})
            under->hide();
        if (visible) d->show();
        m_hostWidget = host;
        host->installEventFilter(this);
        d->tree->setFocus();
    }
    m_host->CaptureBrowseForFolder(this);
}

bool cCaptureBF::eventFilter(QObject* watched, QEvent* e) {
    // isShown is tested first because dialog() raises 26002 when nothing is shown.
    if (watched == m_hostWidget && e->type() == QEvent::Resize && m_browse->isShown()) {
        BrowseDialog* d = m_browse->dialog();
        if (d->parentWidget() == m_hostWidget) {
            d->setGeometry(m_hostWidget->rect());
            d->tree->setGeometry(d->rect());
        }
    }
    return false;
}

void cCaptureBF::closeDialog() {
    BrowseDialog* d = m_browse->dialog();   // 26002 when no browser is shown
    d->hide();
    // Detached from the host first; reject then emits finished, which ends the wait in
    // BrowseForFolder.
    d->setParent(nullptr, Qt::Dialog);
    d->reject();
}

void cCaptureBF::Reload(const QString& sSelPath) {
    m_browse->dialog();   // 26002 before anything changes
    m_reloadTo = sSelPath;
    closeDialog();
}

void cCaptureBF::Unload() {
    m_host = nullptr;
    try {
        if (m_browse->isShown()) closeDialog();
    } catch (...) {
        // Unload never raises: a browser that is already gone needs no closing
    }
}

} // namespace vex_BrowseFolder
