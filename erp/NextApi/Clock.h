#pragma once
// The present date and time of the ERP interface: the log's time stamp and the documents' default
// dates read it here, so tests can pin it.
#include <QDateTime>
#include <QString>
#include <functional>

namespace VeltrixNextApi::clock {

QDateTime now();
inline QDate today() { return now().date(); }
// Today as the ERP's documents write a date ("dd-mm-yyyy"), and the time as "hh:mm:ss".
inline QString todayText() { return today().toString(QStringLiteral("dd-MM-yyyy")); }
inline QString timeText() { return now().time().toString(QStringLiteral("HH:mm:ss")); }
// Replaces the system clock; an empty function restores it.
void set(std::function<QDateTime()> clock);

} // namespace VeltrixNextApi::clock
