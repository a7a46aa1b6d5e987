#pragma once
// Dates as the platform keeps them: a double of days since 30 Dec 1899, the fraction the time.
#include <QDateTime>
#include <QString>

namespace VBA {

struct Date {
    double serial = 0.0;
    auto operator<=>(const Date&) const = default;

    static Date fromQDateTime(const QDateTime& dt);
    static Date fromQDate(const QDate& d);
    QDateTime toQDateTime() const;   // local time, seconds rounded
    QDate toQDate() const;
    QTime toQTime() const;           // seconds rounded; no time-zone work

};

Date Now();
Date Today();
// Out-of-range months and days roll over as the platform does (DateSerial(2024, 13, 1) = 1 Jan 2025).
Date DateSerial(int year, int month, int day);
Date TimeSerial(int hour, int minute, int second);
int Year(Date d);
int Month(Date d);
int Day(Date d);
int Hour(Date d);
int Minute(Date d);
int Second(Date d);
int Weekday(Date d, int firstDayOfWeek = 1);   // 1 = Sunday
// Intervals "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"; unknown interval raises 5.
Date DateAdd(const QString& interval, double number, Date d);
long long DateDiff(const QString& interval, Date d1, Date d2);

} // namespace VBA
