#pragma once
// GetSetting and SaveSetting of the runtime: per-user values under an application name, a
// section and a key, kept in the current user's registry store (UserRegistry.h) under
// "Software\VB and VBA Program Settings\<application>\<section>". One store, owner-only.
#include <QString>

namespace VBA {

// The stored text, or `defaultValue` when the key is absent or the store cannot be read.
QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue = {});
// Raises 5 for an empty application name, section or key; 75 when the store cannot be written.
void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& setting);

} // namespace VBA
