/*
 * Keeps the user's mail options as strings under one registry key. The getters go through read(),
 * which opens the key on each call, so nothing is cached here and a change shows at the next call.
 * The setters write to the same value names directly.
 */
#include "MailSettings.h"
#include "UserRegistry.h"

namespace Mail {

namespace {
const QString kKey = QStringLiteral("Software\\Veltrix\\Mail");

QString read(const QString& name) {
    // A missing key and a missing value both come back as an empty string, which the getters treat
    // as not set.
    const auto key = Win32::RegistryKey::openCurrentUser(kKey);
    return key ? key->value(name).value_or(QString()) : QString();
}
} // namespace

bool allowPlainLogin() { return read(QStringLiteral("AllowPlainLogin")).trimmed() == QLatin1String("1"); }
QString caFile() { return read(QStringLiteral("CAFile")).trimmed(); }
void setAllowPlainLogin(bool on) { Win32::RegistryKey::setValue(kKey, QStringLiteral("AllowPlainLogin"), on ? QStringLiteral("1") : QStringLiteral("0")); }
void setCaFile(const QString& path) { Win32::RegistryKey::setValue(kKey, QStringLiteral("CAFile"), path); }

int defaultSmtpPort() { return read(QStringLiteral("SmtpPort")).trimmed().toInt(); }
void setDefaultSmtpPort(int port) {
    Win32::RegistryKey::setValue(kKey, QStringLiteral("SmtpPort"), port > 0 ? QString::number(port) : QString());
}

QString sendmailProgram() {
    const QString set = read(QStringLiteral("SendmailPath")).trimmed();
    return set.isEmpty() ? QStringLiteral("/usr/sbin/sendmail") : set;
}
void setSendmailProgram(const QString& path) { Win32::RegistryKey::setValue(kKey, QStringLiteral("SendmailPath"), path); }

} // namespace Mail
