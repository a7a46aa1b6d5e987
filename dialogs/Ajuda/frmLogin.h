#pragma once
// The help window's password prompt. It keeps only a digest of the upper-cased password, so the
// comparison ignores case and the password itself is neither kept nor shown here.
#include <QByteArray>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace Ajuda {

class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);

    void setPassword(const QString& password);
    void setDigest(const QByteArray& d) { m_digest = d; }
    bool LoginSucceeded = false;

    QLineEdit* txtPassword;
    QPushButton *cmdOK, *cmdCancel;

    // The digest the prompt compares against (upper case, SHA-256).
    static QByteArray digest(const QString& text);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void confirm();
    QByteArray m_digest;
};

} // namespace Ajuda
