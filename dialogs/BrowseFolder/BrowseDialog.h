#pragma once
// The folder dialog that stands in for the shell's: a title, a folder tree (rooted at a folder),
// an optional status line and an optional edit box, OK and Cancel. It speaks to its owner in the
// shell's messages: it calls back with 1 (initialized), 2 (selection changed, the new folder) and
// 3 (the typed name names no folder of the tree; the answer 1 keeps the dialog open), and it takes 1124 (set
// the status text), 1125 (enable OK: 0 or 1) and 1126 (select a folder) through sendMessage.
#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVariant>
#include <functional>

namespace vex_BrowseFolder {

enum BrowseMessage : int {
    BFFM_INITIALIZED = 1,
    BFFM_SELCHANGED = 2,
    BFFM_VALIDATEFAILED = 3,
    BFFM_SETSTATUSTEXT = 1124,
    BFFM_ENABLEOK = 1125,
    BFFM_SETSELECTION = 1126,
};

class BrowseDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString root;           // "" for the whole file system
        bool statusText = false, editBox = false, validate = false, newUi = false;
    };
    using Callback = std::function<int(BrowseDialog*, int msg, const QString& value)>;

    BrowseDialog(const Options& options, Callback callback, QWidget* parent = nullptr);

    int sendMessage(int msg, const QVariant& lParam);

    // After the dialog ends: the chosen folder ("" when cancelled) and its display name.
    QString chosenPath() const { return m_result; }
    QString displayName() const { return m_displayName; }
    QString selectedPath() const;
    // The status line's text as it was set (the label shows it wrapped after each "/").
    QString statusText() const { return m_status; }

    QLabel* lblTitle;
    QTreeView* tree;
    QLabel* lblStatus;
    QLineEdit* txtEdit;
    QPushButton *cmdOK, *cmdCancel;
    QFileSystemModel* model;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void select(const QString& path);
    // The folder `path` leads to, as the tree names it (the root as given, and below it), with
    // links and ".." followed as the system follows them; empty when that folder is not in the tree.
    QString inTree(const QString& path) const;
    void selectionMoved();
    void confirm();
    void layoutControls();

    Options m_options;
    Callback m_callback;
    QString m_rootPath;
    QString m_realRoot;   // the root with its links resolved
    QString m_result, m_displayName;
    QString m_status;
    bool m_initialized = false;
};

} // namespace vex_BrowseFolder
