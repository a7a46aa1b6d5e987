/*
 * Converts between serials and Qt dates by splitting a serial into whole days and a positive day
 * fraction, then does the calendar work on the Qt side. Times are rounded to whole seconds, which
 * can reach a full 86400; toQDate, toQTime and toQDateTime must all carry that the same way, or a
 * date and its time would disagree by a day.
 */
#include "DateTime.h"
#include "VbError.h"
#include <cmath>

namespace VBA {

namespace {
const QDate kEpoch(1899, 12, 30);

// The serial's day part counts from the epoch; for negative serials the fraction still runs
// forward from midnight (-1.25 is 29 Dec 1899 06:00), as the platform has it.
void split(double serial, qint64& days, double& frac) {
    double ip;
    frac = std::modf(serial, &ip);
    days = qint64(ip);
    if (frac < 0) frac = -frac;
}

// The inverse of split: day -1 with 0.25 must become -1.25, since adding would give -0.75, which
// reads back as day 0 at 18:00.
double make(qint64 days, double frac) {
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

qint64 secondsOf(double frac) { return qint64(std::llround(frac * 86400.0)); }
} // namespace

Date Date::fromQDate(const QDate& d) { return Date{double(kEpoch.daysTo(d))}; }

Date Date::fromQDateTime(const QDateTime& dt) {
    const qint64 days = kEpoch.daysTo(dt.date());
    const QTime t = dt.time();
    const double frac = (t.msecsSinceStartOfDay() / 1000.0) / 86400.0;
    return Date{make(days, frac)};
}

QDate Date::toQDate() const {
    qint64 days; double frac;
    split(serial, days, frac);
    // A fraction that rounds up to midnight belongs to the next day; toQTime returns 00:00 for it.
    if (secondsOf(frac) >= 86400) days += 1;
    return kEpoch.addDays(days);
}

QTime Date::toQTime() const {
    qint64 days; double frac;
    split(serial, days, frac);
    qint64 secs = secondsOf(frac);
    if (secs >= 86400) secs -= 86400;
    return QTime(0, 0).addSecs(int(secs));
}

QDateTime Date::toQDateTime() const {
    qint64 days; double frac;
    split(serial, days, frac);
    qint64 secs = secondsOf(frac);
    if (secs >= 86400) { secs -= 86400; days += 1; }
    return QDateTime(kEpoch.addDays(days), QTime(0, 0).addSecs(int(secs)));
}

Date Now() {
    const QDateTime n = QDateTime::currentDateTime();
    // Dropping the milliseconds keeps the later rounding to seconds from running ahead of the
    // clock.
    return Date::fromQDateTime(QDateTime(n.date(), QTime(n.time().hour(), n.time().minute(), n.time().second())));
}
Date Today() { return Date::fromQDate(QDate::currentDate()); }

Date DateSerial(int year, int month, int day) {
    // Two-digit years fall in 1930 to 2029: 29 becomes 2029 and 30 becomes 1930.
    if (year >= 0 && year < 30) year += 2000;
    else if (year >= 30 && year < 100) year += 1900;
    // Roll months, then days, as the platform does.
    int m0 = month - 1;
    // Division rounds down for months below 1: month 0 of 2024 has m0 -1, which takes one year off
    // and wraps to December 2023.
    year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    m0 = ((m0 % 12) + 12) % 12;
    const QDate first(year, m0 + 1, 1);
    if (!first.isValid() || year < 100 || year > 9999) Raise(errInvalidProcedureCall);
    // Day 0 is the last day of the month before: DateSerial(2024, 3, 0) is 29 Feb 2024.
    return Date::fromQDate(first.addDays(day - 1));
}

Date TimeSerial(int hour, int minute, int second) {
    const qint64 total = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    return Date{double(total) / 86400.0};
}

int Year(Date d) { return d.toQDate().year(); }
int Month(Date d) { return d.toQDate().month(); }
int Day(Date d) { return d.toQDate().day(); }
int Hour(Date d) { return d.toQTime().hour(); }
int Minute(Date d) { return d.toQTime().minute(); }
int Second(Date d) { return d.toQTime().second(); }
int Weekday(Date d, int firstDayOfWeek) {
    const int dow = d.toQDate().dayOfWeek() % 7 + 1;   // 1 = Sunday
    // With Monday (2) as the first day, a Sunday has dow 1 and gives (1 - 2 + 7) % 7 + 1 = 7.
    return ((dow - firstDayOfWeek + 7) % 7) + 1;
}

Date DateAdd(const QString& interval, double number, Date d) {
    const QString iv = interval.toLower();
    // Fractions are cut towards zero, so 1.9 counts as 1 and -1.9 as -1.
    const qint64 n = qint64(number < 0 ? std::ceil(number) : std::floor(number));
    const QDateTime dt(d.toQDate(), d.toQTime(), Qt::UTC);   // calendar arithmetic, no DST
    QDateTime r;
    // Qt clamps the day in year and month steps: 31 Jan plus one "m" is the last day of February.
    if (iv == "yyyy") r = dt.addYears(int(n));
    else if (iv == "q") r = dt.addMonths(int(n * 3));
    else if (iv == "m") r = dt.addMonths(int(n));
    else if (iv == "y" || iv == "d" || iv == "w") r = dt.addDays(n);
    else if (iv == "ww") r = dt.addDays(n * 7);
    else if (iv == "h") r = dt.addSecs(n * 3600);
    else if (iv == "n") r = dt.addSecs(n * 60);
    else if (iv == "s") r = dt.addSecs(n);
    else Raise(errInvalidProcedureCall);
    return Date::fromQDateTime(r);
}

// Counts boundaries crossed, not time elapsed: 31 Dec to 1 Jan is one "yyyy". The exception is
// "w", which counts full seven-day spans.
long long DateDiff(const QString& interval, Date d1, Date d2) {
    const QString iv = interval.toLower();
    const QDateTime a(d1.toQDate(), d1.toQTime(), Qt::UTC);
    const QDateTime b(d2.toQDate(), d2.toQTime(), Qt::UTC);
    if (iv == "yyyy") return b.date().year() - a.date().year();
    if (iv == "q") return (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    if (iv == "m") return (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    if (iv == "y" || iv == "d") return a.date().daysTo(b.date());
    if (iv == "w") return a.date().daysTo(b.date()) / 7;
    // Each date goes back to the Sunday on or before it, so Saturday to the next day gives 1 and
    // Sunday to the following Saturday gives 0.
    if (iv == "ww") {
        // Sundays crossed
        const QDate sa = a.date().addDays(-(a.date().dayOfWeek() % 7));
        const QDate sb = b.date().addDays(-(b.date().dayOfWeek() % 7));
        return sa.daysTo(sb) / 7;
    }
    // Seconds before 1970 are negative and must round down: -1 belongs to hour -1, where plain
    // division would put it in hour 0 and miss the boundary.
    const auto floorDiv = [](qint64 x, qint64 unit) { return x >= 0 ? x / unit : -((-x + unit - 1) / unit); };
    const qint64 sa = a.toSecsSinceEpoch(), sb = b.toSecsSinceEpoch();
    if (iv == "h") return floorDiv(sb, 3600) - floorDiv(sa, 3600);
    if (iv == "n") return floorDiv(sb, 60) - floorDiv(sa, 60);
    if (iv == "s") return sb - sa;
    Raise(errInvalidProcedureCall);
}

} // namespace VBA
