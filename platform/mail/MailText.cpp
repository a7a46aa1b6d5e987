#include "MailText.h"
#include "Text1252.h"

namespace Mail {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr char kUU[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

int alphabetIndex(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= 'a' && u <= 'z') return u - 'a' + 26;
    if (u >= '0' && u <= '9') return u - '0' + 52;
    if (u == '+') return 62;
    if (u == '/') return 63;
    if (u == '=') return 64;
    return -1;
}
} // namespace

QByteArray singleByte(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0xFF) out.append(char(u));
        else out.append(VBA::Cp1252::encode(QString(c)));   // "?" when it has no byte
    }
    return out;
}

QString fromSingleByte(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

bool needsEightBit(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 126) return true;
    return false;
}

QByteArray encodeBase64Lines(const QByteArray& in) {
    if (in.isEmpty()) return {};
    QByteArray out;
    const qsizetype groups = (in.size() + 2) / 3;
    out.reserve(groups * 4 + (groups / 19 + 1) * 2);
    const auto* p = reinterpret_cast<const unsigned char*>(in.constData());
    const qsizetype n = in.size();
    for (qsizetype g = 0; g < groups; ++g) {
        if (g && g % 19 == 0) out.append("\r\n", 2);
        const qsizetype i = g * 3;
        const unsigned b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
        out.append(kAlphabet[b0 >> 2]);
        out.append(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        out.append(i + 1 < n ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
        out.append(i + 2 < n ? kAlphabet[b2 & 63] : '=');
    }
    out.append("\r\n", 2);
    return out;
}

QString encodeBase64Text(const QString& text) {
    if (text.isEmpty()) return {};
    return QString::fromLatin1(encodeBase64Lines(singleByte(text)));
}

QByteArray encodeBase64Line(const QByteArray& bytes) { return bytes.toBase64(); }

QString decodeBase64String(const QString& text) {
    QByteArray out;
    const qsizetype n = text.size();
    for (qsizetype pos = 0; pos < n; pos += 4) {
        int s[4] = {0, 0, 0, 0};
        // A last group without its padding holds as many bytes as its characters carry.
        int count = int(qMin<qsizetype>(4, n - pos));
        for (int k = 0; k < count; ++k) {
            const int idx = alphabetIndex(text.at(pos + k));
            if (idx < 0) return {};
            if (idx == 64) {
                count = k;
                break;
            }
            s[k] = idx;
        }
        const char bytes[3] = {char((s[0] << 2) | (s[1] >> 4)), char(((s[1] & 15) << 4) | (s[2] >> 2)), char(((s[2] & 3) << 6) | s[3])};
        for (int k = 0; k < count - 1; ++k) out.append(bytes[k]);
    }
    return QString::fromLatin1(out);
}

QByteArray uuEncodeLine(const QByteArray& in) {
    if (in.size() > 63) return {};
    QByteArray out;
    out.reserve(2 + in.size() / 3 * 4 + 6);
    out.append(kUU[in.size() & 63]);
    const auto* p = reinterpret_cast<const unsigned char*>(in.constData());
    const qsizetype n = in.size();
    qsizetype last = 0;
    for (qsizetype i = 0; i < n; i += 3) {
        last = qMin<qsizetype>(3, n - i);
        const unsigned b0 = p[i], b1 = last > 1 ? p[i + 1] : 0, b2 = last > 2 ? p[i + 2] : 0;
        const char c[4] = {kUU[b0 >> 2], kUU[((b0 & 3) << 4) | (b1 >> 4)], kUU[((b1 & 15) << 2) | (b2 >> 6)], kUU[b2 & 63]};
        out.append(c, last + 1);
    }
    if (last == 1) out.append("==");
    else if (last == 2) out.append('=');
    return out;
}

QString encodeHeaderText(const QString& text, bool quote) {
    if (needsEightBit(QString::fromLatin1(singleByte(text)))) {
        QStringList words;
        for (qsizetype i = 0; i < text.size(); i += 42) {
            QString b64 = encodeBase64Text(text.mid(i, 42));
            b64.chop(2);
            words << QStringLiteral("=?ISO-8859-1?B?") + b64 + QStringLiteral("?=");
        }
        return words.join(QStringLiteral("\r\n\t"));
    }
    return quote ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

} // namespace Mail
