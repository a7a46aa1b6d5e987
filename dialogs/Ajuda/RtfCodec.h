#pragma once
// Rich text files as the help window reads and writes them, over QTextDocument.
//
// Read: groups; \fonttbl and \colortbl; \b \i \ul (\uld \uldb \ulw ...) \ulnone \plain \f \fs \cf;
// \pard \ql \qc \qr \qj \par \line \tab; \'hh (only hexadecimal digits are taken: with fewer
// than two there is no character) and bytes above 127 through the code page of the font they
// stand in when its \fcharset or \cpg names one, else the document's \ansicpg (1252 when it names
// none known); \uN with \ucN (that many fallback
// characters skipped, no further than the end of the group); \~ \_ and the quote, dash and bullet words; PNG and JPEG
// pictures (\pict with \pngblip or \jpegblip, also inside \*\shppict). Other pictures (metafiles,
// bitmaps) and embedded objects (\object) are kept, byte for byte, as a placeholder picture in
// their place and written back unchanged. \nonshppict, \* destinations and the header
// destinations (\stylesheet, \info, headers, footers, footnotes, list tables) are skipped; other
// unknown control words are ignored.
//
// The reader walks the bytes once, without recursion. Limits, each raising 321 ("Invalid file
// format") with its reason: a file not starting with "{\rtf", more than MaxBytes bytes, groups
// nested deeper than MaxDepth, a control word longer than MaxWordLength letters, a number longer
// than MaxDigits digits, more than MaxParagraphs paragraphs (each costs the document far more
// than its few bytes of input). Unbalanced braces end the text where they end.
//
// Write: the same subset, code page 1252, characters outside it as \uN with "?" as fallback; the
// font and colour tables are built by hash (colours as red, green and blue).
// Text written here reads back with the same text, fonts, sizes, colours, attributes, alignment
// and pictures.
#include <QByteArray>
#include <QTextFormat>

class QTextDocument;

namespace Ajuda {

struct RtfLimits {
    static constexpr qint64 MaxBytes = 64 << 20;
    static constexpr int MaxDepth = 256;
    static constexpr int MaxWordLength = 32;
    static constexpr int MaxDigits = 10;
    static constexpr int MaxParagraphs = 1 << 18;
};

// Properties of the image formats the reader makes.
enum RtfProperty : int {
    RtfRawGroup = QTextFormat::UserProperty + 0x5200,   // QByteArray: a group kept as read
    RtfPictureBytes,                                    // QByteArray: the PNG or JPEG file
    RtfPictureKind,                                     // "pngblip" or "jpegblip"
    RtfPictureGoal,                                     // QSize: the picture's size in twips
};

constexpr long errInvalidFileFormat = 321;

bool looksLikeRtf(const QByteArray& bytes);
// Replaces the document's content with the text of `rtf`, in one edit block with undo off: time
// and memory grow linearly with the input, the document keeps no history of the loading and is
// left unmodified. Raises 321 (see above).
void readRtf(const QByteArray& rtf, QTextDocument& doc);
QByteArray writeRtf(const QTextDocument& doc);

} // namespace Ajuda
