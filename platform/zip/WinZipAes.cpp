// WinZip AES members decrypted with OpenSSL's EVP interface and inflated with zlib.
#include "WinZipAes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace ZipSupport {

namespace {

// Decrypts one AES member at a time and hands out its plain bytes in order. open() derives the
// keys from password and salt, compares the check value and builds a State, which it installs once
// the whole setup has worked. read() pulls pieces through fill(), which feeds the encrypted bytes
// to the HMAC and XORs them with key stream, then copies or inflates the result. The HMAC is
// compared after the last data byte, so a caller has to read on until 0 before the contents count
// as verified. An error stays in m_error and stops further reads until the next open().
constexpr int kRounds = 1000;
constexpr size_t kMacSize = 10;
constexpr size_t kCheckSize = 2;
constexpr size_t kPiece = size_t(1) << 16;

// Zero marks a method that is not AES, which handles() uses to refuse the member. The salt is half
// the key length: 8, 12 or 16 bytes.
size_t keyBytes(zip_uint16_t method) {
    switch (method) {
    case ZIP_EM_AES_128: return 16;
    case ZIP_EM_AES_192: return 24;
    case ZIP_EM_AES_256: return 32;
    default: return 0;
    }
}

// Sizes other than 16 and 24 fall through to AES-256, so the key length has to come from a method
// that handles() accepted. ECB is enough here, because only counter blocks are encrypted and
// fill() does the XOR.
const EVP_CIPHER* ecbCipher(size_t key) {
    return key == 16 ? EVP_aes_128_ecb() : key == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

} // namespace

struct AesEntryReader::State {
    zip_file_t* file = nullptr;
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC* macKind = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    z_stream zs = {};
    bool deflated = false;
    bool inflating = false;    // zs initialised
    bool streamEnded = false;
    bool ended = false;        // the end was checked
    uint64_t dataLeft = 0;     // encrypted bytes still to read
    uint64_t counter = 0;      // the last counter block used
    std::vector<unsigned char> raw = std::vector<unsigned char>(kPiece);
    std::vector<unsigned char> plain = std::vector<unsigned char>(kPiece);
    std::vector<unsigned char> blocks = std::vector<unsigned char>(kPiece);
    // One block of room beyond the input, since EVP_EncryptUpdate may in general write up to a
    // block more than it is given.
    std::vector<unsigned char> stream = std::vector<unsigned char>(kPiece + 16);
    // Position equal to length means empty. Both pairs start that way, so the first read() calls
    // fill() and the first fill() makes key stream.
    size_t plainPos = 0, plainLen = 0;
    size_t streamPos = 0, streamLen = 0;
    uLong crc = 0;
    uint32_t expectedCrc = 0;
    bool checkCrc = false;

    // Also runs on the early returns of open(), with a half-built state: the OpenSSL free
    // functions accept null, and the other two calls are guarded.
    ~State() {
        if (inflating) inflateEnd(&zs);
        if (file) zip_fclose(file);
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(mac);
        EVP_MAC_free(macKind);
    }

    // Exactly `n` bytes of the member, or false.
    bool readExact(unsigned char* out, size_t n) {
        size_t done = 0;
        // zip_fread may return fewer bytes than asked for, hence the loop. An early end (0) counts
        // as failure too.
        while (done < n) {
            const zip_int64_t r = zip_fread(file, out + done, n - done);
            if (r <= 0) return false;
            done += size_t(r);
        }
        return true;
    }

    // The next piece of key stream: AES of the counter blocks 1, 2, 3, ... (little-endian).
    bool moreStream() {
        // 65536 / 16 gives 4096 blocks a call. The counter lives on between calls, so the second
        // piece starts at block 4097.
        const size_t count = kPiece / 16;
        for (size_t b = 0; b < count; ++b) {
            uint64_t c = ++counter;
            unsigned char* block = blocks.data() + b * 16;
            // Low byte first: counter 258 is stored as 2, 1, 0, 0 and so on.
            for (int k = 0; k < 8; ++k, c >>= 8) block[k] = static_cast<unsigned char>(c);
            std::memset(block + 8, 0, 8);
        }
        int outLen = 0;
        if (EVP_EncryptUpdate(cipher, stream.data(), &outLen, blocks.data(), int(count * 16)) != 1) return false;
        streamPos = 0;
        streamLen = size_t(outLen);
        return streamLen > 0;
    }
};

AesEntryReader::AesEntryReader() = default;
AesEntryReader::~AesEntryReader() = default;

void AesEntryReader::close() { m_s.reset(); }

bool AesEntryReader::handles(const zip_stat_t& st) {
    // Each valid bit is tested before its field is used. The compressed size is required because
    // open() works out the length of the encrypted data from it.
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && keyBytes(st.encryption_method) != 0 &&
           (st.valid & ZIP_STAT_COMP_METHOD) && (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE) &&
           (st.valid & ZIP_STAT_COMP_SIZE);
}

zip_int64_t AesEntryReader::fail(int code) {
    m_error = code;
    return -1;
}

AesEntryReader::Opened AesEntryReader::open(zip_t* archive, zip_uint64_t index, const zip_stat_t& st,
                                            const QByteArray& password) {
    close();
    m_error = 0;
    if (!handles(st)) return Opened::Unsupported;
    const size_t key = keyBytes(st.encryption_method);
    const size_t salt = key / 2;
    // Salt, check value and HMAC take 16 + 2 + 10 = 28 bytes with AES-256. A smaller member would
    // make the subtraction for dataLeft wrap around.
    if (st.comp_size < salt + kCheckSize + kMacSize) {
        m_error = ZIP_ER_INCONS;
        return Opened::Failed;
    }
    auto s = std::make_unique<State>();
    // ZIP_FL_ENCRYPTED makes libzip return the stored bytes untouched, so salt, check value and
    // HMAC arrive around the data.
    s->file = zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED);
    if (!s->file) {
        m_error = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return Opened::Failed;
    }
    unsigned char head[16 + kCheckSize];
    if (!s->readExact(head, salt + kCheckSize)) {
        m_error = ZIP_ER_READ;
        return Opened::Failed;
    }
    // Filled as AES key, HMAC key, check value. For AES-128 these are bytes 0-15, 16-31 and 32-33;
    // the array has room for AES-256.
    unsigned char derived[2 * 32 + kCheckSize];
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), head, int(salt), kRounds,
                               int(2 * key + kCheckSize), derived) != 1) {
        m_error = ZIP_ER_MEMORY;
        return Opened::Failed;
    }
    // Two bytes let roughly one wrong password in 65536 pass; that one fails later, while
    // inflating or at the HMAC.
    if (std::memcmp(derived + 2 * key, head + salt, kCheckSize) != 0) return Opened::WrongPassword;

    s->cipher = EVP_CIPHER_CTX_new();
    s->macKind = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    s->mac = s->macKind ? EVP_MAC_CTX_new(s->macKind) : nullptr;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    // With padding off, whole blocks in give exactly as many bytes out, which keeps the key stream
    // in step with the counter.
    if (!s->cipher || !s->mac || EVP_EncryptInit_ex(s->cipher, ecbCipher(key), nullptr, derived, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(s->cipher, 0) != 1 || EVP_MAC_init(s->mac, derived + key, key, params) != 1) {
        m_error = ZIP_ER_MEMORY;
        return Opened::Failed;
    }
    OPENSSL_cleanse(derived, sizeof derived);
    s->dataLeft = st.comp_size - salt - kCheckSize - kMacSize;
    s->deflated = st.comp_method == ZIP_CM_DEFLATE;
    if (s->deflated) {
        // Negative window bits select raw deflate, since zip members carry no zlib header.
        if (inflateInit2(&s->zs, -MAX_WBITS) != Z_OK) {
            m_error = ZIP_ER_MEMORY;
            return Opened::Failed;
        }
        s->inflating = true;
    }
    s->crc = crc32(0, nullptr, 0);
    s->checkCrc = (st.valid & ZIP_STAT_CRC) && st.crc != 0;
    s->expectedCrc = st.crc;
    m_s = std::move(s);
    return Opened::Ok;
}

bool AesEntryReader::fill() {
    State& s = *m_s;
    // Needs dataLeft above 0, as both calls in read() ensure: asking for 0 bytes would return 0
    // and be taken for data that ends early.
    const size_t want = size_t(std::min<uint64_t>(s.raw.size(), s.dataLeft));
    const zip_int64_t n = zip_fread(s.file, s.raw.data(), want);
    if (n < 0) return fail(ZIP_ER_READ), false;
    if (n == 0) return fail(ZIP_ER_INCONS), false;
    // The HMAC covers the encrypted bytes, so it takes raw and not plain.
    if (EVP_MAC_update(s.mac, s.raw.data(), size_t(n)) != 1) return fail(ZIP_ER_MEMORY), false;
    // A piece can straddle two runs of key stream. With 300 bytes read and 100 of stream left, the
    // loop XORs 100, makes more stream, then XORs 200.
    for (size_t i = 0; i < size_t(n);) {
        if (s.streamPos == s.streamLen && !s.moreStream()) return fail(ZIP_ER_MEMORY), false;
        const size_t part = std::min(size_t(n) - i, s.streamLen - s.streamPos);
        const unsigned char* k = s.stream.data() + s.streamPos;
        const unsigned char* in = s.raw.data() + i;
        unsigned char* out = s.plain.data() + i;
        for (size_t j = 0; j < part; ++j) out[j] = in[j] ^ k[j];
        s.streamPos += part;
        i += part;
    }
    s.plainPos = 0;
    s.plainLen = size_t(n);
    s.dataLeft -= uint64_t(n);
    return true;
}

bool AesEntryReader::finishData() {
    State& s = *m_s;
    unsigned char stored[kMacSize];
    unsigned char computed[EVP_MAX_MD_SIZE];
    size_t computedLen = 0;
    // The stored HMAC follows the data directly, so dataLeft must be 0 here or data bytes would be
    // taken for it.
    if (!s.readExact(stored, kMacSize)) return fail(ZIP_ER_INCONS), false;
    if (EVP_MAC_final(s.mac, computed, &computedLen, sizeof computed) != 1 || computedLen < kMacSize)
        return fail(ZIP_ER_MEMORY), false;
    if (CRYPTO_memcmp(stored, computed, kMacSize) != 0) return fail(ZIP_ER_CRC), false;
    return true;
}

zip_int64_t AesEntryReader::read(char* out, uint64_t len) {
    if (!m_s) return fail(ZIP_ER_INTERNAL);
    if (m_error) return -1;
    State& s = *m_s;
    if (s.ended) return 0;
    // zlib counts in uInt, so one call is capped at 1 GiB; a larger request gets a short count.
    len = std::min<uint64_t>(len, uint64_t(1) << 30);
    size_t done = 0;
    while (done < len) {
        if (s.plainPos == s.plainLen) {
            if (s.dataLeft == 0) break;
            if (!fill()) return -1;
        }
        if (!s.deflated) {
            const size_t part = std::min(size_t(len) - done, s.plainLen - s.plainPos);
            std::memcpy(out + done, s.plain.data() + s.plainPos, part);
            s.plainPos += part;
            done += part;
            continue;
        }
        if (s.streamEnded) break;
        s.zs.next_in = s.plain.data() + s.plainPos;
        s.zs.avail_in = uInt(s.plainLen - s.plainPos);
        s.zs.next_out = reinterpret_cast<Bytef*>(out + done);
        s.zs.avail_out = uInt(size_t(len) - done);
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        // zlib reports what is left, not what was used: of 500 bytes given with avail_in at 120,
        // 380 are consumed.
        s.plainPos = s.plainLen - s.zs.avail_in;
        done = size_t(len) - s.zs.avail_out;
        if (rc == Z_STREAM_END) {
            s.streamEnded = true;
            break;
        }
        // Z_BUF_ERROR only means no progress with the input and room at hand, so the loop goes on
        // and fetches more.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(ZIP_ER_CRC);   // the data is damaged
    }
    if (done > 0) {
        s.crc = crc32_z(s.crc, reinterpret_cast<const Bytef*>(out), done);
        return zip_int64_t(done);
    }
    // The end: every encrypted byte goes through the HMAC, then what is left over is judged.
    bool extra = s.plainPos != s.plainLen;
    while (s.dataLeft > 0) {
        if (!fill()) return -1;
        extra = true;
    }
    // Comes before the checks below, so damaged data is reported as ZIP_ER_CRC even when its
    // length is wrong as well.
    if (!finishData()) return -1;
    if (s.deflated && !s.streamEnded) return fail(ZIP_ER_INCONS);
    if (extra) return fail(ZIP_ER_INCONS);
    if (s.checkCrc && uint32_t(s.crc) != s.expectedCrc) return fail(ZIP_ER_CRC);
    s.ended = true;
    return 0;
}

} // namespace ZipSupport
