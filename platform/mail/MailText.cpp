/*
 * Turns text and bytes into the ASCII forms that mail carries: Base64, UU lines and encoded header
 * words. Text first becomes bytes, either one for each UTF-16 unit through singleByte() or as
 * UTF-8, and the Base64 code works on those bytes. For headers, headerCharset() picks the
 * narrowest charset that holds the text, and encodedWords() cuts and labels the text to match. The
 * functions share only constant tables, so they need no order of calls.
 */
#include "MailText.h"
#include "Text1252.h"

namespace Mail {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
// Entry n is the character with code 32 + n, except that entry 0 is a backquote in place of a
// blank.
constexpr char kUU[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

int alphabetIndex(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= 'a' && u <= 'z') return u - 'a' + 26;
    if (u >= '0' && u <= '9') return u - '0' + 52;
    if (u == '+') return 62;
    if (u == '/') return 63;
    // Padding gets its own index, 64, so that decodeBase64String() can tell the end of a group
    // from a foreign character (-1).
    if (u == '=') return 64;
    return -1;
}

// The five controls whose bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) windows-1252 leaves undefined: our
// table keeps them, but a reader of the label refuses them.
bool undefinedIn1252(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
}
} // namespace

QByteArray singleByte(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Each QChar is handled alone, so a surrogate pair is looked up as two halves and not as
        // one character.
        const char16_t u = c.unicode();
        if (u <= 0xFF) out.append(char(u));
        else out.append(VBA::Cp1252::encode(QString(c)));   // "?" when it has no byte
    }
    return out;
}

// This undoes singleByte() only up to U+00FF: a euro sign written as 0x80 comes back as U+0080.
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
        // The break goes before a group, not after it, so input of exactly 57 bytes (19 groups)
        // gets only the final CR LF and no empty line. With 58 bytes, group 19 starts a second
        // line of four characters.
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
            // One foreign character discards everything decoded so far, not just its own group.
            if (idx < 0) return {};
            if (idx == 64) {
                count = k;
                break;
            }
            s[k] = idx;
        }
        const char bytes[3] = {char((s[0] << 2) | (s[1] >> 4)), char(((s[1] & 15) << 4) | (s[2] >> 2)), char(((s[2] & 3) << 6) | s[3])};
        // A group of 4, 3 or 2 characters yields 3, 2 or 1 bytes, and a single character yields
        // none. "QUI" has indexes 16, 20 and 8, which give the bytes 65 and 66, so the result is
        // "AB".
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
        // A group of n bytes needs n + 1 characters. "Cat" becomes "#0V%T", where "#" is the
        // length 3; "C" alone becomes "!0P" and then gets "==" below.
        out.append(c, last + 1);
    }
    if (last == 1) out.append("==");
    else if (last == 2) out.append('=');
    return out;
}

QString headerCharset(const QString& text) {
    bool beyondLatin1 = false, eightBit = false, windows1252 = true;
    for (QChar c : text) {
        beyondLatin1 = beyondLatin1 || c.unicode() > 0xFF;
        eightBit = eightBit || c.unicode() > 126;
        windows1252 = windows1252 && !undefinedIn1252(c);
    }
    // "é" alone stays in ISO-8859-1, a euro sign moves the text to windows-1252, and a Greek omega
    // moves it to UTF-8. A euro sign together with U+0081 also needs UTF-8, because that control
    // has no defined byte in windows-1252.
    if (beyondLatin1)
        return windows1252 && VBA::Cp1252::canEncode(text) ? QStringLiteral("windows-1252") : QStringLiteral("UTF-8");
    return eightBit ? QStringLiteral("ISO-8859-1") : QString();
}

QString encodeHeaderText(const QString& text, bool quote) {
    const QString charset = headerCharset(text);
    if (charset.isEmpty()) return quote ? QLatin1Char('"') + text + QLatin1Char('"') : text;
    return encodedWords(text, charset);
}

QString encodedWords(const QString& text, const QString& charset) {
    QStringList words;
    const QString head = QStringLiteral("=?") + charset + QStringLiteral("?B?");
    if (charset != QLatin1String("UTF-8")) {
        // One byte a character: 42 characters make 56 of Base64.
        for (qsizetype i = 0; i < text.size(); i += 42) {
            QString b64 = encodeBase64Text(text.mid(i, 42));
            // 56 characters fit on one Base64 line, so the only line end to remove is the final CR
            // LF; left in, it would break the encoded word.
            b64.chop(2);
            words << head + b64 + QStringLiteral("?=");
        }
    } else {
        // Whole characters only, at most 45 bytes a word (60 of Base64: 72 with the label).
        QByteArray piece;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
            const QByteArray bytes = text.mid(i, n).toUtf8();
            i += n - 1;
            // The word is closed before the character that would overflow it. With two-byte
            // characters, 22 of them fill 44 bytes and the 23rd starts a new word.
            if (piece.size() + bytes.size() > 45) {
                words << head + QString::fromLatin1(piece.toBase64()) + QStringLiteral("?=");
                piece.clear();
            }
            piece += bytes;
        }
        if (!piece.isEmpty()) words << head + QString::fromLatin1(piece.toBase64()) + QStringLiteral("?=");
    }
    return words.join(QStringLiteral("\r\n\t"));
}

} // namespace Mail
