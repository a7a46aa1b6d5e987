// PBKDF2 password hashes through OpenSSL.
#include "Passwords.h"
#include "VbError.h"
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace SageApiNextPlus {

namespace {
// Turns a password into a 32-byte key with OpenSSL. PasswordHash::make draws a fresh salt and
// stores it with the iteration count and the key; matches repeats the derivation from the stored
// salt and count and compares the two keys.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        VBA::Raise(VBA::errOutOfMemory, QStringLiteral("SageApiNextPlus"), QStringLiteral("PBKDF2 failed."));
    return out;
}
} // namespace

PasswordHash PasswordHash::make(const QString& password, int iterations)
{
    PasswordHash h;
    h.salt.resize(16);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.salt.data()), int(h.salt.size())) != 1)
        VBA::Raise(VBA::errOutOfMemory, QStringLiteral("SageApiNextPlus"), QStringLiteral("No random bytes for the salt."));
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool PasswordHash::matches(const QString& password) const
{
    // This test has to come before derive and the comparison: a size of exactly 32 keeps
    // CRYPTO_memcmp inside both buffers. A default-constructed object has 0 iterations, so it
    // matches no password.
    if (iterations <= 0 || salt.isEmpty() || hash.size() != 32) return false;
    const QByteArray candidate = derive(password, salt, iterations);
    return CRYPTO_memcmp(candidate.constData(), hash.constData(), size_t(hash.size())) == 0;
}

} // namespace SageApiNextPlus
