/*
 * Turns the text of an FTP server into typed results without touching a socket. On the control
 * side, feed() cuts bytes into lines, line() joins them into replies, and parsePasv() or
 * parseEpsv() draws the data port from a reply's text. On the data side, parseListing() splits a
 * listing and gives its lines to parseMlsdLine() or parseListLine(). The reader alone keeps state:
 * an unfinished line, an open reply, finished replies and an error that blocks input until
 * clear(). A listing line that cannot be read is dropped, while a bad reply line stops the reader.
 */
#include "FtpWire.h"
#include <QRegularExpression>

namespace Net::Ftp {

namespace {

// The uchar casts are needed because isdigit() is undefined for negative values, which bytes above
// 127 can be where char is signed.
bool threeDigits(const QByteArray& l) {
    return l.size() >= 3 && std::isdigit(uchar(l[0])) && std::isdigit(uchar(l[1])) && std::isdigit(uchar(l[2]));
}

// The month number of an English abbreviation ("Jan" .. "Dec", any case), else 0.
int ftpMonthOf(QByteArrayView t) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (t.size() != 3) return 0;
    const QByteArray low = t.toByteArray().toLower();
    for (int i = 0; i < 12; ++i)
        if (low == names[i]) return i + 1;
    return 0;
}

bool allDigits(QByteArrayView t) {
    // The largest qint64 has 19 digits. Some 19-digit numbers still overflow, so callers that need
    // the value also check the conversion.
    if (t.isEmpty() || t.size() > 19) return false;
    for (char c : t)
        if (!std::isdigit(uchar(c))) return false;
    return true;
}

// "YYYYMMDDHHMMSS[.fff]" in UTC.
QDateTime ftpTimeFact(const QByteArray& v) {
    // The first 14 characters are used and whatever follows, such as a fraction, is ignored. Bad
    // text gives a null time, which leaves the entry itself usable.
    if (v.size() < 14 || !allDigits(QByteArrayView(v).first(14))) return {};
    const QDate d(v.mid(0, 4).toInt(), v.mid(4, 2).toInt(), v.mid(6, 2).toInt());
    const QTime t(v.mid(8, 2).toInt(), v.mid(10, 2).toInt(), v.mid(12, 2).toInt());
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t, Qt::UTC);
}

struct ListToken {
    qsizetype start, end;
};

// Keeps offsets instead of text, so that unixLine() can cut the file name from the raw line with
// its spaces intact. Splitting stops after `most` tokens.
QList<ListToken> ftpTokens(const QByteArray& line, int most) {
    QList<ListToken> out;
    qsizetype i = 0;
    while (i < line.size() && out.size() < most) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        const qsizetype s = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        out.append({s, i});
    }
    return out;
}

// Finds the date by its shape, not by a fixed column, as servers differ in the columns before it.
// In "-rw-r--r-- 1 ftp ftp 1234 Jul 10 12:30 a b.txt" the month is token 5, so the size is token
// 4, the day token 6, the time token 7, and the name is the rest, "a b.txt".
std::optional<Entry> unixLine(const QByteArray& line, const QDateTime& now) {
    const QList<ListToken> tok = ftpTokens(line, 12);
    if (tok.size() < 6) return std::nullopt;
    const auto text = [&](int i) { return QByteArrayView(line).sliced(tok[i].start, tok[i].end - tok[i].start); };
    const QByteArrayView perms = text(0);
    if (perms.size() < 10 || !QByteArrayView("-dlbcpsD").contains(perms[0])) return std::nullopt;
    // Starting at 2 leaves room for the permissions and a size before the month; two tokens must
    // follow it for the day and the year or time.
    for (int m = 2; m + 2 < tok.size(); ++m) {
        const int month = ftpMonthOf(text(m));
        // Numbers are required on both sides, so an owner called "may" is not taken for the month.
        if (!month || !allDigits(text(m - 1)) || !allDigits(text(m + 1))) continue;
        const int day = text(m + 1).toInt();
        const QByteArray when = text(m + 2).toByteArray();
        int year = 0, hour = 0, minute = 0;
        bool yearless = false;
        if (when.size() == 4 && allDigits(when)) {
            year = when.toInt();
        } else if (const qsizetype colon = when.indexOf(':'); colon > 0 && colon < when.size() - 1 &&
                                                               allDigits(when.left(colon)) &&
                                                               allDigits(when.mid(colon + 1))) {
            hour = when.left(colon).toInt();
            minute = when.mid(colon + 1).toInt();
            // A time in place of the year means a recent file; the current year is a first guess,
            // corrected below.
            year = now.date().year();
            yearless = true;
        } else {
            continue;
        }
        QDate date(year, month, day);
        // 29 February may be missing from the current year and yet belong to the previous one, so
        // it is let through to the correction below.
        if (!date.isValid() && !(yearless && month == 2 && day == 29)) return std::nullopt;
        const QTime time(hour, minute);
        if (!time.isValid()) return std::nullopt;
        QDateTime stamp(date, time, Qt::UTC);
        // A date more than a day ahead must be from last year: on 5 January 2024, "Dec 30 10:00"
        // becomes 30 December 2023. The day of slack allows for server clocks and zones ahead of
        // `now`.
        if (yearless && (!date.isValid() || stamp > now.addDays(1))) {
            date = QDate(year - 1, month, day);
            if (!date.isValid()) return std::nullopt;
            stamp = QDateTime(date, time, Qt::UTC);
        }
        Entry e;
        bool ok = false;
        e.size = text(m - 1).toLongLong(&ok);
        if (!ok) return std::nullopt;
        e.directory = perms[0] == 'd' || perms[0] == 'D';
        e.link = perms[0] == 'l';
        // Position 2 is the owner's write flag; group and others are not looked at.
        e.readOnly = perms[2] != 'w';
        e.modified = stamp;
        qsizetype nameStart = tok[m + 2].end;
        // One separator is skipped and no more, so a name that starts with spaces keeps them.
        if (nameStart < line.size() && (line[nameStart] == ' ' || line[nameStart] == '\t')) ++nameStart;
        QByteArray name = line.mid(nameStart);
        if (e.link) {
            const qsizetype arrow = name.indexOf(" -> ");
            // A link shows its target after the arrow; the name is what comes before. An arrow at
            // position 0 is left alone, as cutting there would empty the name.
            if (arrow > 0) name.truncate(arrow);
        }
        if (name.isEmpty()) return std::nullopt;
        e.name = QString::fromUtf8(name);
        return e;
    }
    return std::nullopt;
}

// Reads "MM-DD-YY hh:mmAM size name", with <DIR> in place of the size for a directory. The year
// may have four digits and the AM or PM may be absent, which means a 24-hour clock.
std::optional<Entry> dosLine(const QByteArray& line) {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{2})-(\\d{2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+(<DIR>|\\d{1,19})\\s+(.+)$"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(line));
    if (!m.hasMatch()) return std::nullopt;
    int year = m.captured(3).toInt();
    // Two-digit years turn at 70: 69 becomes 2069 and 70 becomes 1970.
    if (m.captured(3).size() == 2) year += year < 70 ? 2000 : 1900;
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    int hour = m.captured(4).toInt();
    const QString ampm = m.captured(6).toUpper();
    if (!ampm.isEmpty()) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // The remainder turns hour 12 into 0 first, so 12 AM gives 0, 12 PM gives 12 and 1 PM
        // gives 13.
        hour = hour % 12 + (ampm == QLatin1String("PM") ? 12 : 0);
    }
    const QTime time(hour, m.captured(5).toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    Entry e;
    e.modified = QDateTime(date, time, Qt::UTC);
    if (m.captured(7) == QLatin1String("<DIR>")) {
        e.directory = true;
    } else {
        // The pattern lets 19 digits through, which can still exceed a qint64.
        bool ok = false;
        e.size = m.captured(7).toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    e.name = m.captured(8);
    return e;
}

} // namespace

void ReplyReader::clear() {
    m_buffer.clear();
    m_replies.clear();
    m_open = Reply{};
    m_inMulti = false;
    m_error.clear();
}

// Takes any cut of the stream and keeps an unfinished line for the next call. Once it has returned
// false it goes on doing so until clear(); replies completed before the error stay in the queue.
bool ReplyReader::feed(const QByteArray& bytes) {
    if (!m_error.isEmpty()) return false;
    m_buffer += bytes;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf < 0) break;
        QByteArray l = m_buffer.left(lf);
        m_buffer.remove(0, lf + 1);
        // CR LF and a bare LF both end a line, and the length limit is measured without them.
        if (l.endsWith('\r')) l.chop(1);
        if (l.size() > kMaxLine) {
            m_error = QStringLiteral("a reply line is longer than %1 bytes").arg(kMaxLine);
            return false;
        }
        if (!line(l)) return false;
    }
    // The unfinished rest is limited too, otherwise a server that never ends its line could grow
    // the buffer without bound.
    if (m_buffer.size() > kMaxLine) {
        m_error = QStringLiteral("a reply line is longer than %1 bytes").arg(kMaxLine);
        return false;
    }
    return true;
}

// Handles one line without its line end: it continues the open reply, opens a multi-line one or is
// a whole reply by itself.
bool ReplyReader::line(const QByteArray& l) {
    if (m_inMulti) {
        m_open.text += l + "\r\n";
        // The size of a whole reply is checked just here, because a single-line reply is already
        // held by the line limit.
        if (m_open.text.size() > kMaxReply) {
            m_error = QStringLiteral("a reply is longer than %1 bytes").arg(kMaxReply);
            return false;
        }
        // The end needs the opening code followed by a space or nothing. In a reply opened by
        // "211-", the lines "226 x" and "211-more" are plain text, and "211 End" closes it.
        if (threeDigits(l) && l.left(3).toInt() == m_open.code && (l.size() == 3 || l[3] == ' ')) {
            m_inMulti = false;
            m_replies.append(m_open);
            m_open = Reply{};
        }
        return true;
    }
    // Outside a multi-line reply a line needs three digits, the first not 0, and then a space, a
    // hyphen or nothing.
    if (!threeDigits(l) || (l.size() > 3 && l[3] != ' ' && l[3] != '-') || l[0] == '0') {
        m_error = QStringLiteral("the server's reply is not FTP: ") + QString::fromLatin1(l.left(80));
        return false;
    }
    m_open.code = l.left(3).toInt();
    m_open.text = l + "\r\n";
    if (l.size() > 3 && l[3] == '-') {
        m_inMulti = true;
        return true;
    }
    m_replies.append(m_open);
    m_open = Reply{};
    return true;
}

// Returns the port alone: the four address numbers are range-checked but not passed on, so the
// host has to come from the caller. The last two numbers are the high and low byte: 195,80 gives
// 195 * 256 + 80 = 50000.
std::optional<quint16> parsePasv(const QByteArray& text) {
    static const QRegularExpression re(QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
    // The six numbers are searched for anywhere in the first 512 bytes, so brackets around them
    // are not required.
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text.left(512)));
    if (!m.hasMatch()) return std::nullopt;
    for (int i = 1; i <= 6; ++i)
        if (m.captured(i).toInt() > 255) return std::nullopt;
    const int port = m.captured(5).toInt() * 256 + m.captured(6).toInt();
    if (port == 0) return std::nullopt;
    return quint16(port);
}

// Expects the form "(|||50000|)": one delimiter three times, the port, the delimiter again and the
// closing bracket. The delimiter can be any printable character except a digit, which could not be
// told from the port.
std::optional<quint16> parseEpsv(const QByteArray& text) {
    const QByteArray t = text.left(512);
    const qsizetype open = t.indexOf('(');
    // Guarantees that the three delimiters and at least one character after them can be read.
    if (open < 0 || open + 4 >= t.size()) return std::nullopt;
    const char d = t[open + 1];
    if (d < 33 || d > 126 || std::isdigit(uchar(d))) return std::nullopt;
    if (t[open + 2] != d || t[open + 3] != d) return std::nullopt;
    const qsizetype end = t.indexOf(d, open + 4);
    if (end < 0 || end + 1 >= t.size() || t[end + 1] != ')') return std::nullopt;
    const QByteArray digits = t.mid(open + 4, end - open - 4);
    // Five digits at most keep the number within an int; the range test then refuses values such
    // as 70000.
    if (!allDigits(digits) || digits.size() > 5) return std::nullopt;
    const int port = digits.toInt();
    if (port <= 0 || port > 65535) return std::nullopt;
    return quint16(port);
}

// The first space parts the facts from the name, which may hold more spaces: "type=file;size=12; a
// b.txt" gives the name "a b.txt". The piece after the last semicolon is empty and skipped, as is
// any fact without a key.
std::optional<Entry> parseMlsdLine(const QByteArray& line) {
    const qsizetype space = line.indexOf(' ');
    if (space < 0 || space + 1 >= line.size()) return std::nullopt;
    Entry e;
    e.name = QString::fromUtf8(line.mid(space + 1));
    bool typed = false;
    int unixMode = -1;
    QByteArray perm;
    bool hasPerm = false;
    for (const QByteArray& fact : line.left(space).split(';')) {
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = fact.left(eq).toLower();
        const QByteArray value = fact.mid(eq + 1);
        if (key == "type") {
            const QByteArray v = value.toLower();
            // These stand for the listed directory itself and its parent, which are not entries in
            // it.
            if (v == "cdir" || v == "pdir") return std::nullopt;
            typed = true;
            e.directory = v == "dir";
            // The fact was split at its first '=', so a link type that contains a second one
            // arrives whole in the value.
            e.link = v.startsWith("os.unix=slink") || v.startsWith("os.unix=symlink");
        } else if (key == "size" || key == "sizd") {
            bool ok = false;
            const qint64 s = value.toLongLong(&ok);
            // A size that is malformed or negative is ignored and the entry is kept.
            if (ok && s >= 0) e.size = s;
        } else if (key == "modify") {
            e.modified = ftpTimeFact(value);
        } else if (key == "create") {
            e.created = ftpTimeFact(value);
        } else if (key == "unix.mode") {
            bool ok = false;
            // Some servers write the octal prefix ("0o644").
            const QByteArray digits = value.startsWith("0o") || value.startsWith("0O") ? value.mid(2) : value;
            const int m = digits.toInt(&ok, 8);
            if (ok) unixMode = m;
        } else if (key == "perm") {
            perm = value.toLower();
            hasPerm = true;
        }
    }
    if (!typed || e.name.isEmpty()) return std::nullopt;
    // The numeric mode wins over the perm fact, whatever their order in the line. 0200 is the
    // owner's write bit: 0644 is writable, 0444 is read-only. Without a mode, a file counts as
    // read-only when perm has neither 'w' (store) nor 'a' (append); directories are left out, as
    // those letters describe files.
    if (unixMode >= 0) e.readOnly = !(unixMode & 0200);
    else if (hasPerm && !e.directory) e.readOnly = !perm.contains('w') && !perm.contains('a');
    return e;
}

std::optional<Entry> parseListLine(const QByteArray& line, const QDateTime& now) {
    if (line.isEmpty() || line.size() > ReplyReader::kMaxLine) return std::nullopt;
    // The block count that ls prints above a listing is not an entry.
    if (line.startsWith("total ")) return std::nullopt;
    // A DOS line starts with the digits of its date, a Unix line with a file type character, so
    // the first byte decides.
    if (std::isdigit(uchar(line[0]))) return dosLine(line);
    return unixLine(line, now);
}

// The limit counts entries accepted, not lines read; dropped lines do not use it up.
QList<Entry> parseListing(const QByteArray& data, bool mlsd, const QDateTime& now, int maxEntries) {
    QList<Entry> out;
    qsizetype pos = 0;
    while (pos < data.size() && out.size() < maxEntries) {
        qsizetype lf = data.indexOf('\n', pos);
        // The last line may lack its line end, in which case the end of the data closes it.
        if (lf < 0) lf = data.size();
        QByteArray l = data.mid(pos, lf - pos);
        pos = lf + 1;
        if (l.endsWith('\r')) l.chop(1);
        if (l.isEmpty() || l.size() > ReplyReader::kMaxLine) continue;
        const std::optional<Entry> e = mlsd ? parseMlsdLine(l) : parseListLine(l, now);
        if (e) out.append(*e);
    }
    return out;
}

// Matches without recursion by remembering the latest star and where its text began. With "*.txt"
// and "a.b.txt" the star first takes nothing, then grows on each mismatch to "a", "a." and "a.b",
// after which ".txt" fits the rest. Comparison is case-sensitive.
bool wildcardMatch(const QString& pattern, const QString& name) {
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            // On a mismatch the star takes one more character and the pattern after it is tried
            // afresh from there.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
    // Stars left at the end match nothing and were skipped; any other remaining pattern character
    // means the name was too short.
    return p == pattern.size();
}

} // namespace Net::Ftp
