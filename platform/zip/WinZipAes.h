#pragma once
// A WinZip AES member (AE-1 or AE-2) read straight from its encrypted bytes: the key derived once
// (PBKDF2-HMAC-SHA1, 1000 rounds), the password told right or wrong by the two-byte check value
// alone, AES in WinZip's counter mode (a little-endian counter from 1) through OpenSSL's EVP, the
// HMAC-SHA1 over the encrypted data checked at the end, then the data stored or deflated.
// AE-2 writes a CRC of zero (the HMAC authenticates it); a CRC field other than zero (AE-1) is
// checked as well.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>
#include <zip.h>

namespace ZipSupport {

class AesEntryReader {
public:
    enum class Opened { Ok, WrongPassword, Unsupported, Failed };

    AesEntryReader();
    ~AesEntryReader();
    AesEntryReader(const AesEntryReader&) = delete;
    AesEntryReader& operator=(const AesEntryReader&) = delete;

    // Whether the member is one this reader takes (AES, stored or deflated).
    static bool handles(const zip_stat_t& st);
    // Opens member `index` with `password`; Failed when its bytes cannot be read (see error()).
    Opened open(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const QByteArray& password);
    // As zip_fread: bytes read, 0 at the end once the HMAC (and a CRC other than zero) matched,
    // -1 with error(): ZIP_ER_CRC for a CRC or HMAC that does not match (damaged data),
    // ZIP_ER_INCONS for data that ends early or runs on, ZIP_ER_READ when the archive fails.
    zip_int64_t read(char* out, uint64_t len);
    int error() const { return m_error; }
    void close();

private:
    struct State;
    bool fill();          // decrypts the next piece of the member into m_plain
    bool finishData();    // reads and checks the HMAC
    zip_int64_t fail(int code);

    std::unique_ptr<State> m_s;
    int m_error = 0;
};

} // namespace ZipSupport
