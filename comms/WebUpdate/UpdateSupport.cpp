/*
 * Does the updater's work that needs no window, from reading per-user settings to checking a
 * downloaded installer. A fetch runs in a fixed order: the address text is split, its host is
 * resolved and may be refused, and the request then goes to the very address that passed. The
 * installer checks start from a setting text, which is reduced to a kind and raw bytes before a
 * file is compared with it. Nothing is kept between calls except the registry settings. The fetch
 * and the version readers raise VBA::Error on failure, while the file functions answer false or
 * nothing.
 */
#include "UpdateSupport.h"
#include "AtomicFile.h"
#include "LoopbackPolicy.h"
#include "Resolver.h"
#include "Text1252.h"
#include "UserRegistry.h"
#include "VbError.h"
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <openssl/evp.h>
#include <cstdlib>

namespace vex_Update {

namespace {

const QString kUpdateKey = QStringLiteral("Software\\Veltrix\\Update");

// A missing key, a missing value and a value of blanks all give empty text, so callers need one
// test for "not set".
QString updateSetting(const QString& name) {
    const auto key = Win32::RegistryKey::openCurrentUser(kUpdateKey);
    return key ? key->value(name).value_or(QString()).trimmed() : QString();
}

[[noreturn]] void raiseFetch(const QString& why) {
    throw VBA::Error(35754, QStringLiteral("vex_Update"), why);
}

// QByteArray::fromHex skips characters it does not know instead of failing, so the text has to be
// checked before it is decoded. 64 digits make the 32 bytes of a SHA-256.
bool isHexDigest(const QString& s) {
    if (s.size() != 64) return false;
    for (QChar c : s)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) return false;
    return true;
}

} // namespace

QString userAgent() {
    const QString a = updateSetting(QStringLiteral("UserAgent"));
    return a.isEmpty() ? QStringLiteral("vex_Update") : a;
}
void setUserAgent(const QString& agent) { Win32::RegistryKey::setValue(kUpdateKey, QStringLiteral("UserAgent"), agent); }
QString caFile() { return updateSetting(QStringLiteral("CAFile")); }
void setCaFile(const QString& path) { Win32::RegistryKey::setValue(kUpdateKey, QStringLiteral("CAFile"), path); }

QSslConfiguration tlsConfiguration() {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The extra authorities are appended to the default list, so sites the system already accepts
    // stay accepted. A file that yields no certificate adds nothing.
    if (const QString file = caFile(); !file.isEmpty()) {
        QList<QSslCertificate> cas = c.caCertificates();
        cas += QSslCertificate::fromPath(file, QSsl::Pem);
        c.setCaCertificates(cas);
    }
    return c;
}

Target targetOf(const QString& url) {
    Target t;
    QString rest = url;
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    t.scheme = scheme >= 0 ? url.left(scheme).toLower() : QStringLiteral("http");
    if (scheme >= 0) rest = url.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    t.hostText = slash >= 0 ? rest.left(slash) : rest;
    t.path = slash >= 0 ? rest.mid(slash) : QString();
    QString host = t.hostText;
    t.port = t.scheme == QLatin1String("https") ? 443 : 80;
    // "[v6]:port", "name:port", or the host alone.
    qsizetype colon = -1;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0) return t;
        if (close + 1 < host.size()) {
            // Only a port may follow the closing bracket: "[::1]x" stays invalid, while "[::1]"
            // alone keeps the scheme's default port.
            if (host.at(close + 1) != QLatin1Char(':')) return t;
            colon = close + 1;
        }
        t.host = host.mid(1, close - 1);
    } else {
        colon = host.lastIndexOf(QLatin1Char(':'));
        t.host = colon >= 0 ? host.left(colon) : host;
    }
    if (colon >= 0) {
        bool ok = false;
        const uint port = host.mid(colon + 1).toUInt(&ok);
        // An empty port ("host:") fails the conversion and is refused too. The range is tested
        // before the cast because quint16 would wrap, turning 65616 into 80.
        if (!ok || port == 0 || port > 65535) return t;
        t.port = quint16(port);
    }
    t.valid = !t.host.isEmpty() && (t.scheme == QLatin1String("http") || t.scheme == QLatin1String("https"));
    return t;
}

// Not found and refused both come back as a null address, so callers need a single test; the
// difference is only in the text of why, which may be a null pointer.
QHostAddress reachableAddress(const QString& host, QString* why) {
    QString error;
    const QHostAddress address = Net::Resolver::firstAddress(host, &error);
    if (address.isNull()) {
        if (why) *why = error.isEmpty() ? QStringLiteral("The host ") + host + QStringLiteral(" was not found") : error;
        return {};
    }
    if (const QString refused = Net::refusalFor(address); !refused.isEmpty()) {
        if (why) *why = refused;
        return {};
    }
    return address;
}

// Blocks its caller in a local event loop, so timers and window events are still handled while it
// waits; callers must expect other slots to run before it returns.
QByteArray fetchUrl(const QString& url, qint64 limit, int timeoutMs) {
    const Target t = targetOf(url);
    if (!t.valid) raiseFetch(QStringLiteral("The address is not valid: ") + url);
    QString why;
    const QHostAddress address = reachableAddress(t.host, &why);
    if (address.isNull()) raiseFetch(why);

    // The request goes to the address found; the host's name stays in the Host line and in the
    // certificate check.
    QUrl target(t.scheme + QStringLiteral("://host") + t.path);
    // Validity is judged while the fixed name "host" is in the URL, so a failure here comes from
    // the scheme or the path. The resolved address and the port are filled in afterwards.
    if (!target.isValid()) raiseFetch(QStringLiteral("The address is not valid: ") + url);
    target.setHost(address.toString());
    target.setPort(t.port);
    QNetworkRequest request(target);
    request.setRawHeader("Host", t.hostText.toUtf8());
    request.setRawHeader("User-Agent", userAgent().toUtf8());
    // The URL now holds a numeric address. Without this name the certificate would be compared
    // with that number, and a certificate issued for the host name would not match.
    request.setPeerVerifyName(t.host);
    request.setSslConfiguration(tlsConfiguration());
    // A followed redirect would lead to a host that never went through reachableAddress. A 3xx
    // reply is therefore returned like any other, with its own body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // This limits the time without any transferred bytes, not the length of the whole fetch; a
    // slow but steady reply is not cut off.
    request.setTransferTimeout(timeoutMs);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(request);
    QByteArray body;
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        // Tested on each arrival, so an oversized reply stops early instead of filling memory. The
        // abort makes the reply emit finished, which ends the loop below.
        if (body.size() > limit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // For a reply that is already finished, exec could wait for a signal that has gone by.
    if (!reply->isFinished()) loop.exec();
    if (!tooLarge) body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    const QString errorText = reply->errorString();
    delete reply;
    // The second test covers the bytes taken by the last readAll, which the readyRead handler did
    // not measure.
    if (tooLarge || body.size() > limit)
        throw VBA::Error(7, QStringLiteral("vex_Update"), QStringLiteral("The reply of ") + url + QStringLiteral(" is too large"));
    // A reply with any status is the address's content (an error page included); only a fetch
    // that got no reply fails.
    if (error != QNetworkReply::NoError && status == 0) raiseFetch(errorText);
    return body;
}

// The cut is made on the bytes, before decoding. A file that begins with a line break gives an
// empty line and no error; only a file of zero bytes raises.
QString firstLine(const QByteArray& bytes) {
    if (bytes.isEmpty()) throw VBA::Error(62, QStringLiteral("vex_Update"), QStringLiteral("Input past end of file"));
    qsizetype end = bytes.size();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            end = i;
            break;
        }
    return VBA::Cp1252::decode(bytes.left(end));
}

VersionLine readVersionLine(const QString& line) {
    if (!line.startsWith(QLatin1String("vexVersao"))) return {};
    const QStringList items = line.split(QLatin1Char(','));
    if (items.size() < 3) throw VBA::Error(9, QStringLiteral("vex_Update"), QStringLiteral("Subscript out of range"));
    return {items[1], items[2]};
}

// The name is sought as plain text, so callers pass the colon with it. The blank after the colon
// stays in the result: "Content-Length: 512" gives " 512", which leadingNumber can read.
QString headerValue(const QString& data, const QString& name) {
    if (data.isEmpty() || name.isEmpty()) return {};
    const qsizetype at = data.indexOf(name, 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    const qsizetype from = at + name.size();
    const qsizetype end = data.indexOf(QLatin1String("\r\n"), from);
    return data.mid(from, end < 0 ? -1 : end - from);
}

double leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t'))) ++i;
    double value = 0;
    bool any = false;
    // " 512 bytes" gives 512 and "-5" gives 0. The limit of 128 keeps out digits of other scripts,
    // for which subtracting '0' would give a wrong value. A double holds long digit runs without
    // integer overflow.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        any = true;
    }
    return any ? value : 0;
}

// Whatever does not fit exactly ends as kind None, which InstaladorValido rejects. A blank after
// "sha256:" is enough, since it makes 65 characters. Base64 decoding stops at a bad character, so
// a damaged key is not shortened into another one.
InstallerRule readInstallerRule(const QString& setting) {
    const QString s = setting.trimmed();
    if (s.startsWith(QLatin1String("sha256:"), Qt::CaseInsensitive)) {
        const QString hex = s.mid(7);
        if (isHexDigest(hex)) return {InstallerRule::Sha256, QByteArray::fromHex(hex.toLatin1())};
    } else if (s.startsWith(QLatin1String("ed25519:"), Qt::CaseInsensitive)) {
        const auto key = QByteArray::fromBase64Encoding(s.mid(8).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (key && key.decoded.size() == 32) return {InstallerRule::Ed25519, key.decoded};
    }
    return {};
}

// False means either that the digest differs or that the file could not be read through; callers
// cannot tell these apart.
bool digestMatches(const QString& path, const QByteArray& digest) {
    if (!VBA::isRegularFile(path) || digest.size() != 32) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return false;
    return hash.result() == digest;
}

bool signatureMatches(const QString& path, const QByteArray& publicKey, const QByteArray& signature) {
    QByteArray sig = signature;
    // Exactly 64 bytes are taken as the raw signature. The Base64 form of 64 bytes is 88
    // characters with padding, so the two forms cannot be confused, and trimming allows a line
    // break at its end.
    if (sig.size() != 64) {
        const auto decoded = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return false;
        sig = decoded.decoded;
    }
    if (sig.size() != 64 || publicKey.size() != 32 || !VBA::isRegularFile(path)) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    // Ed25519 verification needs the whole message in one piece. Mapping avoids loading a large
    // installer, and readAll steps in where mapping fails. Both f and small must live until the
    // verification is done, as data points into one of them.
    const uchar* data = size > 0 ? f.map(0, size) : nullptr;
    QByteArray small;
    if (size > 0 && !data) {
        small = f.readAll();
        if (small.size() != size) return false;
        data = reinterpret_cast<const uchar*>(small.constData());
    }
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool good = false;
    static const unsigned char empty = 0;
    // Ed25519 hashes internally, so no digest is named and the one-shot EVP_DigestVerify is used
    // instead of update and final calls. Its result can also be negative, hence the comparison
    // with 1.
    if (ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1)
        good = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
                                data ? data : &empty, size_t(size)) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return good;
}

std::optional<QString> privateCopy(const QString& source) {
    if (!VBA::isRegularFile(source)) return std::nullopt;
    // mkdtemp overwrites the six X in place, so after the call this array holds the real folder
    // name. The copy keeps the source's file name inside it.
    QByteArray folderTemplate = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vex_Update-XXXXXX"));
    if (!mkdtemp(folderTemplate.data())) return std::nullopt;   // created 0700
    const QString target = QFile::decodeName(folderTemplate) + QLatin1Char('/') + QFileInfo(source).fileName();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    VBA::AtomicFile out(target);
    out.setMode(0700);
    out.setReplaceLinks(true);
    if (!out.open()) return std::nullopt;
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.device()->write(block) != block.size()) return std::nullopt;
    // An empty block ends the loop both at the end of the file and on a read error, so the error
    // is looked at before the commit; otherwise a shortened copy could be handed out.
    if (in.error() != QFile::NoError || !out.commit()) return std::nullopt;
    return target;
}

} // namespace vex_Update
