#pragma once
// Reading back what the SMTP test server (smtp.sh) kept: the message whose subject or sender
// holds a marker of the test's own, so test programs sharing the server do not disturb each
// other.
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace SmtpPeer {

inline bool available() { return !qEnvironmentVariableIsEmpty("VELTRIX_SMTP_PORT"); }

namespace Detail {
// Prints one kept message as JSON: its headers (repeated ones as lists), its parts and its
// envelope. "--file PATH" reads that message; "FOLDER MARKER" the first one in FOLDER/messages
// whose subject or From holds MARKER ("{}" when none does).
inline const char* const readKept = R"PY(
import email, email.policy, glob, json, os, sys
def describe(path, m):
    headers = {}
    for k, v in m.items():
        headers.setdefault(k.lower(), []).append(str(v))
    parts = []
    for p in m.walk():
        if p.is_multipart():
            continue
        parts.append({'type': p.get_content_type(), 'filename': p.get_filename() or '',
                      'content': p.get_content() if p.get_content_maintype() == 'text' else p.get_content().decode('latin-1')})
    env = json.load(open(path[:-4] + '.json'))
    return {'headers': headers, 'parts': parts, 'envelope': env}
def parse(path):
    return email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.default)
if sys.argv[1] == '--file':
    print(json.dumps(describe(sys.argv[2], parse(sys.argv[2]))))
    sys.exit(0)
for path in sorted(glob.glob(os.path.join(sys.argv[1], 'messages', '*.eml'))):
    m = parse(path)
    if sys.argv[2] not in str(m['subject']) and sys.argv[2] not in str(m['from']):
        continue
    print(json.dumps(describe(path, m)))
    sys.exit(0)
print('{}')
)PY";

inline QJsonObject run(const QStringList& args) {
    const QString out = TestSupport::runProgram(TestSupport::python(), QStringList{"-c", readKept} + args);
    return QJsonDocument::fromJson(out.toUtf8()).object();
}
} // namespace Detail

// The kept message whose subject or From holds `marker`: its headers (repeated ones as lists),
// its parts and its envelope; empty when there is none.
inline QJsonObject kept(const QString& marker) {
    return Detail::run({qEnvironmentVariable("VELTRIX_SMTP_DIR"), marker});
}

// The kept message in the file `eml` (a "NNNNNN.eml" of the server's messages folder), read as kept() reads.
inline QJsonObject message(const QString& eml) { return Detail::run({"--file", eml}); }

inline QStringList headers(const QJsonObject& m, const char* name) {
    QStringList out;
    for (const auto& v : m["headers"].toObject()[name].toArray()) out << v.toString();
    return out;
}

// The command transcript of the session that named `text` (a sender address of the test's own).
inline QString transcriptWith(const QString& text) {
    const QString folder = qEnvironmentVariable("VELTRIX_SMTP_DIR") + "/transcripts";
    for (const QString& f : QDir(folder).entryList({"*.txt"}, QDir::Files)) {
        QFile file(folder + "/" + f);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString t = QString::fromUtf8(file.readAll());
        if (t.contains(text)) return t;
    }
    return {};
}

} // namespace SmtpPeer
