/*
 * Reads and writes per-user settings as registry values; both functions build the key path through
 * the same helper, so a value saved is looked up under the same path.
 */
#include "VbSettings.h"
#include "UserRegistry.h"
#include "VbError.h"

namespace VBA {

namespace {
QString keyPath(const QString& app, const QString& section) {
    // The two-argument arg() fills both markers in one pass, so an application name that itself
    // contains "%2" stays as it is.
    return QStringLiteral("Software\\VB and VBA Program Settings\\%1\\%2").arg(app, section);
}
} // namespace

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue) {
    if (appName.isEmpty() || section.isEmpty() || key.isEmpty()) return defaultValue;
    const auto k = Win32::RegistryKey::openCurrentUser(keyPath(appName, section));
    if (!k) return defaultValue;
    return k->value(key).value_or(defaultValue);
}

void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& setting) {
    if (appName.isEmpty() || section.isEmpty() || key.isEmpty()) Raise(errInvalidProcedureCall, QStringLiteral("SaveSetting"));
    Win32::RegistryKey::setValue(keyPath(appName, section), key, setting);
}

} // namespace VBA
