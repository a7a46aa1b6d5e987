/*
 * Produces the variable parts of a message header: dates, boundaries, Message-IDs and content
 * types. Time and chance come from replaceable functions held in function-local statics, with the
 * system's sources used while those are empty. makeMessageId() draws on both through now() and
 * randomBelow(), whereas the date and boundary functions work on the time they are given. Content
 * types sit in a shared table that the first lookup with an extension fills and
 * setContentTypeTable() marks for reloading.
 */
#include "MessagePieces.h"
#include "AtomicFile.h"
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <cmath>

namespace Mail {

namespace {

// A static inside a function is built on first use, so the clock can be set even while other
// static objects are still being constructed.
std::function<QDateTime()>& clock() {
    static std::function<QDateTime()> c;
    return c;
}
std::function<int(int)>& random() {
    static std::function<int(int)> r;
    return r;
}

struct Types {
    bool loaded = false;
    QString file;
    QHash<QString, QString> byExtension;
};
Types& types() {
    static Types t;
    return t;
}

// The usual types of mail attachments, kept whatever the system table says.
constexpr const char* kBuiltIn[][2] = {
    {"txt", "text/plain"}, {"htm", "text/html"}, {"html", "text/html"}, {"css", "text/css"}, {"csv", "text/csv"},
    {"xml", "text/xml"}, {"rtf", "application/rtf"}, {"pdf", "application/pdf"}, {"zip", "application/zip"},
    {"gz", "application/gzip"}, {"doc", "application/msword"}, {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"odt", "application/vnd.oasis.opendocument.text"}, {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"bmp", "image/bmp"},
    {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
    {"wav", "audio/wav"}, {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"}, {"avi", "video/x-msvideo"},
    {"eml", "message/rfc822"}, {"exe", "application/octet-stream"}};

void load() {
    Types& t = types();
    if (t.loaded) return;
    // Set before reading, so a table file that is absent or cannot be opened is not tried again
    // until setContentTypeTable() is called.
    t.loaded = true;
    t.byExtension.clear();
    const QString path = t.file.isEmpty() ? QStringLiteral("/etc/mime.types") : t.file;
    if (VBA::isRegularFile(path)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            // At most 1048576 bytes are taken, which bounds the memory a large table can use.
            const QByteArray text = f.read(1 << 20);
            for (const QByteArray& raw : text.split('\n')) {
                // simplified() turns runs of tabs and blanks into one blank, so "image/jpeg jpeg
                // jpg" splits into the type and its two extensions. A line with a type but no
                // extension is skipped.
                const QList<QByteArray> words = raw.simplified().split(' ');
                if (words.size() < 2 || words[0].startsWith('#') || !words[0].contains('/')) continue;
                for (qsizetype i = 1; i < words.size(); ++i)
                    t.byExtension.insert(QString::fromLatin1(words[i]).toLower(), QString::fromLatin1(words[0]));
            }
        }
    }
    // The built-in entries go in last because insert() replaces an existing value; placed earlier,
    // they would lose to the table file.
    for (const auto& e : kBuiltIn) t.byExtension.insert(QString::fromLatin1(e[0]), QString::fromLatin1(e[1]));
}

// Pads on the left by cutting from a longer string: A450 becomes 0000A450. A value of more than
// eight digits would lose its leading ones.
QString hex8(qint64 v) { return (QStringLiteral("00000000") + QString::number(v, 16).toUpper()).right(8); }

} // namespace

QDateTime now() { return clock() ? clock()() : QDateTime::currentDateTime(); }
void setClock(std::function<QDateTime()> c) { clock() = std::move(c); }
// A replacement source is called only with a positive bound and must answer below it, since
// makeMessageId() uses the answer as an array index.
int randomBelow(int bound) {
    if (bound <= 0) return 0;
    return random() ? random()(bound) : int(QRandomGenerator::global()->bounded(bound));
}
void setRandom(std::function<int(int)> source) { random() = std::move(source); }

QString timeZoneText(const QDateTime& local) {
    // For UTC+05:30 the offset is 19800 seconds, so the bias is -330 and the result "+0530". Half
    // an hour west gives a bias of 30 and "-0030".
    const int bias = -local.offsetFromUtc() / 60;   // UTC = local time + bias
    // The sign comes from the offset itself: under an hour west the hours are 0 and carry none.
    const int hours = std::abs(bias) / 60;
    const int minutes = std::abs(bias) % 60;
    return (bias > 0 ? QLatin1Char('-') : QLatin1Char('+')) + QStringLiteral("%1").arg(hours, 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
}

QString formatMessageDate(const QDateTime& local) {
    // Fixed English names, because the mail date format does not follow the user's locale. The
    // date must be valid: an invalid one has day and month 0 and would index before the arrays.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1, %2 %3 %4 %5 %6")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.toString(QStringLiteral("HH:mm:ss")), timeZoneText(local));
}

QString makeBoundary(const QDateTime& local) {
    const qint64 day = QDate(1899, 12, 30).daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Noon on 1 March 2015 is day 42064 and fraction 0.5, so the text ends in 0000A450.02FAF080. A
    // millisecond is worth about 1.16 units, so different milliseconds of a day give different
    // boundaries, while two calls with the same time give the same one.
    return QStringLiteral("----_=_NextPart_000_") + hex8(day) + QLatin1Char('.') + hex8(qint64(std::nearbyint(fraction * 100000000.0)));
}

QString makeMessageId(const QString& domain) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz012345678";
    const QDateTime utc = now().toUTC();
    QString id = utc.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('.');
    // The bound is the number of characters in kChars: 26 + 26 + 9.
    for (int i = 0; i < 20; ++i) id += QLatin1Char(kChars[randomBelow(61)]);
    return id + QLatin1Char('@') + domain;
}

QString contentTypeOf(const QString& fileName, const QString& fallback) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return fallback;
    load();
    // Only the last extension counts: "a.tar.gz" is looked up as "gz". A name ending in a dot has
    // an empty extension and gets the fallback.
    return types().byExtension.value(fileName.mid(dot + 1).toLower(), fallback);
}

void setContentTypeTable(const QString& path) {
    types().file = path;
    types().loaded = false;
}

} // namespace Mail
