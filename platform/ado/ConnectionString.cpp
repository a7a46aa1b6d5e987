/*
 * Turns connection-string text into an ordered list of key/value items and writes such a list back
 * out. parse walks the text once and appends one item per non-blank segment, duplicates included.
 * The lookups and edits compare keys through normalizedKey at the time of the call, so the stored
 * spelling stays as the caller wrote it. toString goes the other way, doubling "=" in keys and
 * passing values through quoteValue, whose output parse can undo. Malformed text is raised through
 * badString, so a caller does not get a half-read list.
 */
#include "ConnectionString.h"
#include "AdoEnums.h"
#include "VbError.h"
#include <QHash>

namespace ADODB {

namespace {

[[noreturn]] void badString(const QString& why)
{
    VBA::Raise(adErrInvalidArgument, QStringLiteral("ADODB.Connection"),
               QStringLiteral("Format of the initialization string does not conform to the OLE DB specification: ") + why);
}

QString normalizedKey(const QString& key)
{
    // Lookups ignore case and runs of blanks.
    return key.simplified().toLower();
}

} // namespace

ConnectionStringParts ConnectionStringParts::parse(const QString& text)
{
    ConnectionStringParts parts;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Key: up to "=", where "==" stands for a literal "=".
        QString key;
        // "a==b=c" gives the key "a=b" and the value "c". A single "=" ends the loop with i still
        // on it, which the check below relies on.
        while (i < n && text[i] != u';') {
            if (text[i] == u'=') {
                if (i + 1 < n && text[i + 1] == u'=') { key += u'='; i += 2; continue; }
                break;
            }
            key += text[i++];
        }
        key = key.trimmed();
        // No "=" was found in this segment. Blank ones, as in "a=1;;b=2" or after a trailing ";",
        // are skipped; a bare word is an error.
        if (i >= n || text[i] == u';') {
            if (!key.isEmpty())
                badString(QStringLiteral("no value for \"%1\"").arg(key));
            ++i;   // empty segment
            continue;
        }
        ++i;   // '='
        while (i < n && text[i].isSpace()) ++i;
        QString value;
        // Quoting counts only as the first non-blank character of the value: in a=b"c the quote is
        // ordinary text.
        if (i < n && (text[i] == u'{' || text[i] == u'"' || text[i] == u'\'')) {
            // ODBC braces or OLE DB quotes; the closing character doubled stands for itself.
            const QChar close = text[i] == u'{' ? QChar(u'}') : text[i];
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == close) {
                    // The doubled character has to be tested before the closing one, or "{a}}b}"
                    // would end after "a" instead of giving "a}b".
                    if (i + 1 < n && text[i + 1] == close) { value += close; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) badString(QStringLiteral("unterminated %1 in \"%2\"").arg(close == u'}' ? QStringLiteral("brace") : QStringLiteral("quote"), key));
            while (i < n && text[i].isSpace()) ++i;
            if (i < n && text[i] != u';') badString(QStringLiteral("text after the value of \"%1\"").arg(key));
        } else {
            while (i < n && text[i] != u';') value += text[i++];
            // Only unquoted values are trimmed. Blanks inside quotes survive, which is why
            // quoteValue quotes a value that begins or ends with one.
            value = value.trimmed();
        }
        ++i;   // ';' or end
        if (key.isEmpty())
            badString(QStringLiteral("a value without a key"));
        parts.m_items.append({key, value});
    }
    return parts;
}

bool ConnectionStringParts::contains(const QString& key) const
{
    const QString k = normalizedKey(key);
    for (const auto& it : m_items)
        if (normalizedKey(it.key) == k) return true;
    return false;
}

QString ConnectionStringParts::value(const QString& key) const
{
    const QString k = normalizedKey(key);
    QString result;
    // No early exit: a later duplicate has to overwrite an earlier one. A key present with an
    // empty value gives the same result as an absent key; contains tells them apart.
    for (const auto& it : m_items)
        if (normalizedKey(it.key) == k) result = it.value;
    return result;
}

// The first item with this key keeps its place and spelling. Setting "SERVER" to "c" in
// "Server=a;UID=u;server=b" leaves "Server=c;UID=u".
void ConnectionStringParts::set(const QString& key, const QString& value)
{
    const QString k = normalizedKey(key);
    for (auto& it : m_items) {
        if (normalizedKey(it.key) == k) {
            it.value = value;
            // Later duplicates would win on lookup: drop them.
            const QString keep = it.key;
            bool seen = false;
            m_items.removeIf([&](const ConnectionStringItem& x) {
                if (normalizedKey(x.key) != k) return false;
                if (!seen) { seen = true; return false; }
                return true;
            });
            // removeIf may have shrunk the list being looped over, so the loop must not go on.
            return;
        }
    }
    m_items.append({key, value});
}

void ConnectionStringParts::remove(const QString& key)
{
    const QString k = normalizedKey(key);
    // Takes out all duplicates, since an earlier one left behind would come into force.
    m_items.removeIf([&](const ConnectionStringItem& x) { return normalizedKey(x.key) == k; });
}

QString ConnectionStringParts::canonicalKey(const QString& key)
{
    static const QHash<QString, QString> known = [] {
        QHash<QString, QString> h;
        // Order matters where two spellings share a normalized key: the later insert replaces the
        // earlier, so "server" gives "Server", not "SERVER".
        for (const char* k : {"Provider", "Data Source", "Initial Catalog", "User ID", "Password",
                              "Persist Security Info", "Integrated Security", "Data Provider",
                              "Mode", "Connect Timeout", "Extended Properties", "Initial File Name",
                              "Workstation ID", "Application Name", "Network Library", "Packet Size",
                              "Use Procedure for Prepare", "Auto Translate", "Locale Identifier",
                              "Jet OLEDB:Database Password", "Jet OLEDB:System database",
                              "Jet OLEDB:Engine Type", "Jet OLEDB:Database Locking Mode",
                              "Jet OLEDB:Registry Path", "Jet OLEDB:Create System Database",
                              "DRIVER", "DSN", "FILEDSN", "UID", "PWD", "SERVER", "DATABASE", "PORT",
                              "OPTION", "Trusted_Connection", "APP", "WSID", "Address", "Addr",
                              "Network Address", "Database", "Server", "User", "Timeout"})
            h.insert(normalizedKey(QString::fromLatin1(k)), QString::fromLatin1(k));
        return h;
    }();
    return known.value(normalizedKey(key), key.trimmed());
}

QString ConnectionStringParts::quoteValue(const QString& value, bool odbc)
{
    // Separators, quotes, braces or blanks at either end: quoted, so that no value can add or
    // change a key. Anything else goes in as it is.
    bool needs = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (const QChar c : value) {
        // "=" has to be quoted too: the value "=x" written plainly after "k=" would read back as
        // the key "k=x" with no value.
        if (c == u';' || c == u'=' || c == u'{' || c == u'}' || c == u'"' || c == u'\'') {
            needs = true;
            break;
        }
    }
    if (!needs) return value;
    if (odbc) {
        QString v = value;
        v.replace(u'}', QStringLiteral("}}"));
        return u'{' + v + u'}';
    }
    // A value holding only one kind of quote is wrapped in the other and needs no doubling; only
    // one with both kinds reaches the doubling below.
    if (!value.contains(u'"')) return u'"' + value + u'"';
    if (!value.contains(u'\'')) return u'\'' + value + u'\'';
    QString v = value;
    v.replace(u'"', QStringLiteral("\"\""));
    return u'"' + v + u'"';
}

QString ConnectionStringParts::toString(bool odbc) const
{
    QStringList pieces;
    for (const auto& it : m_items) {
        QString k = it.key;
        k.replace(u'=', QStringLiteral("=="));
        pieces << k + u'=' + quoteValue(it.value, odbc);
    }
    return pieces.join(u';');
}

} // namespace ADODB
