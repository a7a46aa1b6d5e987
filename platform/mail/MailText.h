#pragma once
// Text encoders of the mail wire.
//
// The single-byte form of a text is ISO-8859-1, the code page the headers declare; a character
// outside it takes its Windows-1252 byte where it has one (readers take that label as
// Windows-1252), else "?".
//
// Base64 is written in lines of 76 characters, each ended by CR LF, the last one too; 57 input
// bytes fill one line, so blocks of a multiple of 57 bytes chain into unbroken lines.
#include <QByteArray>
#include <QString>

namespace Mail {

QByteArray singleByte(const QString& text);
QString fromSingleByte(const QByteArray& bytes);   // ISO-8859-1
// True when a character's single-byte code is above 126.
bool needsEightBit(const QString& text);

// Base64 of `bytes` in 76-character lines, ending with CR LF ("" for no bytes).
QByteArray encodeBase64Lines(const QByteArray& bytes);
// The single-byte form of `text` in Base64 lines ("" for "").
QString encodeBase64Text(const QString& text);
// Base64 on one line, without line ends (login answers, whatever their length).
QByteArray encodeBase64Line(const QByteArray& bytes);
// Reads groups of four; "=" ends its group, and so does the end of the text (a last group
// without padding); a character outside the alphabet (blanks and line ends included) gives "".
// Bytes come back as ISO-8859-1 characters.
QString decodeBase64String(const QString& text);

// One UU line of 1 to 45 bytes (at most 63): the length character, four characters per full group,
// n + 1 for a last group of n bytes followed by "=" (two bytes) or "==" (one byte). "" beyond 63.
QByteArray uuEncodeLine(const QByteArray& bytes);

// The charset header text is labelled with: "" for plain ASCII (up to 126), "ISO-8859-1" when
// every character has a code there, "windows-1252" when one is beyond it but in Windows-1252
// (the single-byte form then holds that code page's bytes, such as 0x80 for the euro sign), else
// "UTF-8".
QString headerCharset(const QString& text);
// Header text: in a charset, encoded words ("=?ISO-8859-1?B?...?=") joined by CR LF and a tab,
// 42 characters each in a single-byte charset, whole characters up to 45 bytes in UTF-8; plain
// ASCII as it is, between double quotation marks when `quote` is set.
QString encodeHeaderText(const QString& text, bool quote);
// The encoded words of `text` in `charset` ("UTF-8", or a single-byte one), as above.
QString encodedWords(const QString& text, const QString& charset);

} // namespace Mail
