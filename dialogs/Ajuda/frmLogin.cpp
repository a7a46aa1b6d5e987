/*
 * Asks for a password and compares the digest of what is typed with the one handed in beforehand.
 * The caller sets the digest, runs the dialog modally and then reads LoginSucceeded. A wrong entry
 * keeps the dialog open for another try; a right one or a cancel closes it.
 */
#include "frmLogin.h"
#include "Placement.h"
#include "Extender.h"
#include "Services.h"
#include "Twips.h"
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace Ajuda {

frmLogin::frmLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Introdução de Password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Ui::twipsToPx(3750), Ui::twipsToPx(1110));
    auto* label = new QLabel(QStringLiteral("&Password:"), this);
    label->setObjectName(QStringLiteral("lblLabels"));
    Ui::Move(label, 105, 120, 1080, 270);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    Ui::Move(txtPassword, 1290, 105, 2325, 345);
    // Gives the "&P" in the label its effect: the shortcut moves the focus to the entry field.
    label->setBuddy(txtPassword);
    cmdOK = new QPushButton(QStringLiteral("&Confirma"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Enter in the password field presses this button.
    cmdOK->setDefault(true);
    Ui::Move(cmdOK, 495, 600, 1140, 390);
    cmdCancel = new QPushButton(QStringLiteral("C&ancela"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Ui::Move(cmdCancel, 2100, 600, 1140, 390);
    // A label or button whose text is wider than its box grows to fit.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(cmdOK), static_cast<QWidget*>(cmdCancel)})
        if (w->sizeHint().width() > w->width()) w->resize(w->sizeHint().width(), w->height());
    connect(cmdOK, &QPushButton::clicked, this, [this] { Ui::Guard([this] { confirm(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        LoginSucceeded = false;
        reject();
    });
}

// Static, so that the help window can turn its password into a digest without a dialog. Both sides
// of the comparison must pass through here: "SeGrEdO" and "segredo" both become "SEGREDO" before
// hashing. An empty text has a digest as well, so an empty password is matched by an empty entry.
QByteArray frmLogin::digest(const QString& text) {
    return QCryptographicHash::hash(text.toUpper().toUtf8(), QCryptographicHash::Sha256);
}

void frmLogin::setPassword(const QString& password) { m_digest = digest(password); }

void frmLogin::showEvent(QShowEvent* e) {
    Ui::CentreOnScreen(*this);
    QDialog::showEvent(e);
}

void frmLogin::confirm() {
    if (digest(txtPassword->text()) == m_digest) {
        LoginSucceeded = true;
        accept();
        return;
    }
    Ui::MsgBox(QStringLiteral("Password Inválida!"), Ui::vbOKOnly, QStringLiteral("Password"));
    // With the wrong text selected, the next keystroke replaces it.
    txtPassword->setFocus();
    txtPassword->selectAll();
}

} // namespace Ajuda
