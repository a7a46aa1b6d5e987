#pragma once
// Per-user settings of the mail wire, shared by every mail sender of the suite, in the current
// user's registry store under "Software\Veltrix\Mail":
//   AllowPlainLogin  "1" lets a login (SMTP AUTH, POP3 USER/PASS) go over a connection that is not
//                    encrypted; anything else, or nothing, refuses it (the default).
//   CAFile           a PEM file of certificate authorities trusted besides the system's.
//   SendmailPath     the sendmail-compatible program that mail through the mail client is handed
//                    to (SendmailMapi.h); /usr/sbin/sendmail when empty.
#include <QString>

namespace Mail {

bool allowPlainLogin();
QString caFile();
void setAllowPlainLogin(bool on);
void setCaFile(const QString& path);
// "SmtpPort": the SMTP port of a new mail component (MailManager.h); 0 when it holds no number.
int defaultSmtpPort();
void setDefaultSmtpPort(int port);     // 0 removes the choice

QString sendmailProgram();
void setSendmailProgram(const QString& path);   // "" restores the default

} // namespace Mail
