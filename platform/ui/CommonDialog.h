#pragma once
// The common dialog component as callers create it by name ("MSComDlg.CommonDialog"): filter,
// flags, file name, then ShowOpen or ShowSave through the file dialog service. With CancelError
// a cancelled dialog raises 32755 ("Cancel was selected."); without it the file name is left
// as it was.
#include <QObject>
#include <QString>

namespace MSComDlg {

constexpr long cdlCancel = 32755;

class CommonDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool CancelError MEMBER CancelError)
    Q_PROPERTY(int Flags MEMBER Flags)
    Q_PROPERTY(QString Filter MEMBER Filter)
    Q_PROPERTY(int FilterIndex MEMBER FilterIndex)
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(QString DialogTitle MEMBER DialogTitle)
    Q_PROPERTY(QString InitDir MEMBER InitDir)
    Q_PROPERTY(QString DefaultExt MEMBER DefaultExt)
public:
    explicit CommonDialog(QObject* parent = nullptr) : QObject(parent) {}
    bool CancelError = false;
    int Flags = 0;          // 2 asks before replacing a file; 4096 the file must exist
    QString Filter;         // "Texto (*.txt)|*.txt|..."
    int FilterIndex = 0;    // 1-based; 0 the first
    QString FileName;
    QString DialogTitle, InitDir, DefaultExt;

    Q_INVOKABLE void ShowOpen();
    Q_INVOKABLE void ShowSave();
};

} // namespace MSComDlg
