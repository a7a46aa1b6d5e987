#pragma once
// Pieces of the updater that hold no window: its per-user settings, the synchronous fetch of an
// address (the version file, a signature), the readers of the version line and of the reply
// header, and the check of a downloaded installer against `VerificacaoInstalador`.
//
// Settings, in the current user's store under "Software\Veltrix\Update":
//   UserAgent  the text of the request's "User-Agent:" line ("vex_Update" when empty)
//   CAFile     a PEM file of certificate authorities trusted besides the system's (https)
//
// Every look-up goes through Net::Resolver and every address through Net::refusalFor, so the
// loopback switch and an injected resolver cover the updater too.
#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace vex_Update {

QString userAgent();
void setUserAgent(const QString& agent);
QString caFile();
void setCaFile(const QString& path);
// Certificates checked, with the CAFile setting's authorities added.
QSslConfiguration tlsConfiguration();

// Where an address points: scheme (lower case; "http" when none is given), host, port (443 for
// https, 80 otherwise, unless given after the host), and the text before the first "/" (the
// host as written, port included).
struct Target {
    QString scheme, host, hostText;
    QString path;   // what follows the host text ("/dir/file"), maybe empty
    quint16 port = 80;
    bool valid = false;
};
Target targetOf(const QString& url);

// The address `host` resolves to, or a null one with `why` set (also when it may not be reached).
QHostAddress reachableAddress(const QString& host, QString* why);

// GETs `url` and gives the reply's body, whatever its status (an error page too). Raises 35754
// when no reply comes (no connection, a refused address, a failed certificate check) and 7 when
// the body is larger than `limit` bytes.
QByteArray fetchUrl(const QString& url, qint64 limit, int timeoutMs = 30000);

// The version line's results: the version text and the installer address, both empty when
// the line does not start with "vexVersao". A marker line with fewer than three items raises 9.
struct VersionLine {
    QString version, installer;
};
VersionLine readVersionLine(const QString& line);
// The first line of a version file's bytes (Windows-1252): up to the first CR LF, LF or CR.
// An empty file raises 62.
QString firstLine(const QByteArray& bytes);

// The text after the first `name` (compared without regard to case) up to the next CR LF or
// the end; "" when `data` is empty or holds no `name`.
QString headerValue(const QString& data, const QString& name);
// The leading number of a text as VB's Val reads it (blanks skipped, digits; 0 when none).
double leadingNumber(const QString& text);

// The installer check. Rules: "sha256:" + 64 hex digits, or "ed25519:" + Base64 of a 32-byte
// public key (a detached signature then comes from the installer's address + ".sig").
struct InstallerRule {
    enum Kind { None, Sha256, Ed25519 } kind = None;
    QByteArray value;   // the digest or the public key, raw
};
InstallerRule readInstallerRule(const QString& setting);
// True when the file's SHA-256 is `digest`.
bool digestMatches(const QString& path, const QByteArray& digest);
// True when `signature` (64 raw bytes, or their Base64) is the Ed25519 signature of the file.
bool signatureMatches(const QString& path, const QByteArray& publicKey, const QByteArray& signature);

// Copies `source` into a new private folder (0700) as a file only its owner may run, and gives
// the copy's path; nothing when the copy fails.
std::optional<QString> privateCopy(const QString& source);

} // namespace vex_Update
