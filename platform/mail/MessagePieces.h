#pragma once
// Pieces of a message's header block: the date and its zone, the boundary, the Message-ID, and
// the content type of a file name.
//
// The clock, the random source and the host name are injectable (setClock, setRandom), so tests
// pin every piece. Content types come from a built-in table merged with /etc/mime.types (a table
// file that tests pin with setContentTypeTable); extensions compare without regard to case.
#include <QDateTime>
#include <QString>
#include <functional>

namespace Mail {

// The current time (QDateTime::currentDateTime unless a test set another clock).
QDateTime now();
void setClock(std::function<QDateTime()> clock);   // empty: the system clock
// A whole number in [0, bound) (the system's generator unless a test set another source).
int randomBelow(int bound);
void setRandom(std::function<int(int)> source);   // empty: the system's generator

// "+0100", "-0300", "+0530": the offset of `local` from UTC, summer time included.
QString timeZoneText(const QDateTime& local);
// "Sun, 1 Mar 2015 12:05:09 +0000".
QString formatMessageDate(const QDateTime& local);
// "----_=_NextPart_000_" + 8 hex digits of the day number (from 30 December 1899) + "." + 8 hex
// digits of the day's elapsed fraction x 100000000.
QString makeBoundary(const QDateTime& local);
// UTC "yyyyMMddhhmmsszzz" + "." + 20 characters from "A".."Z", "a".."z", "0".."8" + "@" + domain.
QString makeMessageId(const QString& domain);

// The content type of `fileName` by its last extension, or `fallback`.
QString contentTypeOf(const QString& fileName, const QString& fallback);
// The table file merged with the built-in one ("" = /etc/mime.types); read again on next use.
void setContentTypeTable(const QString& path);

} // namespace Mail
