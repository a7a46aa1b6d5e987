#pragma once
// Salted PBKDF2-HMAC-SHA256 password hashes of the ERP stand-in's logins (OpenSSL).
#include <QByteArray>
#include <QString>

namespace SageApiNextPlus {

struct PasswordHash {
    QByteArray salt;    // 16 random bytes
    QByteArray hash;    // 32 bytes
    int iterations = 0;

    static constexpr int DefaultIterations = 60000;
    static PasswordHash make(const QString& password, int iterations = DefaultIterations);
    // Constant-time comparison; false for an empty or malformed hash.
    bool matches(const QString& password) const;
};

} // namespace SageApiNextPlus
