#pragma once
// The folder browser laid into a window of the host: the dialog loses its frame, becomes a child
// of the host's window (ICaptureBF::CapturehWnd), fills it with its folder tree, and Tab moves
// into it. The host hears of selection changes, gets this object once the browser is in place,
// and hears Unload once, when the browser really ends: not when Reload swaps in a new browser,
// and not after Unload was called here.
//
// Reload with no browser shown raises 26002 and changes nothing; Unload never raises.
#include "Win32.h"
#include "cBrowseForFolder.h"
#include <QObject>
#include <QPointer>
#include <optional>

namespace vex_BrowseFolder {

class cCaptureBF;

// What the host implements. The library's own implementation does nothing (CapturehWnd 0).
class ICaptureBF {
public:
    virtual ~ICaptureBF() = default;
    virtual Win32::HWND CapturehWnd() { return 0; }
    virtual void SelectionChanged(const QString& sPath) {}
    virtual void CaptureBrowseForFolder(cCaptureBF* capture) {}
    virtual void Unload() {}
};

class cCaptureBF : public QObject {
    Q_OBJECT
public:
    explicit cCaptureBF(QObject* parent = nullptr);
    ~cCaptureBF() override;

    // Shows a new browser in the same host starting at sSelPath, in place of the current one.
    Q_INVOKABLE void Reload(const QString& sSelPath);
    cBrowseForFolder* Browse() const { return m_browse; }
    // Runs the embedded browser; returns when it ends.
    void Show(ICaptureBF* iwp);
    // Closes the browser without telling the host.
    Q_INVOKABLE void Unload();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void embed();
    void closeDialog();

    cBrowseForFolder* m_browse;
    ICaptureBF* m_host = nullptr;
    std::optional<QString> m_reloadTo;
    QPointer<QWidget> m_hostWidget;
};

} // namespace vex_BrowseFolder
