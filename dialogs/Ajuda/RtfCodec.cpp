/*
 * Turns RTF bytes into a QTextDocument and writes such a document back as RTF. Reading is one
 * forward pass: run takes the bytes one by one, braces save and restore the formatting state,
 * control words change it, and the state's destination decides where plain bytes go. Text gathers
 * in a pending run that is inserted when its character format changes or a brace, a paragraph or
 * the end comes. Pictures and objects that are not decoded stay in the document as image
 * properties holding their source bytes, which writeRtf puts back unchanged. Writing takes two
 * passes, since the font and colour tables must stand before the text that refers to them.
 */
#include "RtfCodec.h"
#include "Text1252.h"
#include "VbError.h"
#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <array>
#include <map>
#include <vector>

namespace Ajuda {

namespace {

// Narrows a parsed 64-bit number to an int; the comparison comes before the cast, so a large value
// lands on a bound instead of wrapping.
int clampTo(qint64 v, int lo, int hi) { return int(v < lo ? lo : v > hi ? hi : v); }

const QString kRtfSource = QStringLiteral("RichTextBox");

// Does not return, so callers need no exit path after it.
[[noreturn]] void refuse(const char* why) {
    VBA::Raise(errInvalidFileFormat, kRtfSource, QStringLiteral("Invalid file format (%1)").arg(QString::fromLatin1(why)));
}

// Decodes all 256 byte values in one call, on first use, and then serves each byte by index. This
// relies on the decoder giving one character for each byte.
const std::array<QChar, 256>& cp1252Table() {
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i) all[i] = char(i);
        const QString s = VBA::Cp1252::decode(all);
        for (int i = 0; i < 256; ++i) t[i] = s.at(i);
        return t;
    }();
    return table;
}

// The reverse of cp1252Table, for writing. It starts at 0x80 because appendText writes printable
// ASCII itself before it looks here.
const QHash<QChar, uchar>& cp1252Codes() {
    static const QHash<QChar, uchar> codes = [] {
        QHash<QChar, uchar> h;
        const auto& t = cp1252Table();
        for (int i = 0x80; i < 256; ++i) h.insert(t[i], uchar(i));
        return h;
    }();
    return codes;
}

// The decoder's name of a Windows code page that \ansicpg or \cpg may name; empty for 1252 and
// for pages not known here (read as 1252).
const char* codePageName(int cp) {
    // Callers test the first character of the result, so an unknown page must give an empty string
    // and not a null pointer.
    switch (cp) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    default: return "";
    }
}

// The code page a font's \fcharset names; 0 for the document's own (ANSI, default, symbol).
int charsetCodePage(qint64 charset) {
    // Each page returned here also has a name in codePageName; a page added to one list needs its
    // entry in the other, or its text is read as 1252.
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

// Where the content of a group goes: into the document, nowhere, into the font or colour table,
// into m_pict, or, for Raw, into a verbatim copy of the group's bytes made when it closes.
enum class Dest { Text, Skip, FontTable, ColorTable, Pict, Raw };

// The formatting in force at one point of the input. It is copied at each opening brace and put
// back at the closing one, so a change inside a group ends with it. The character defaults are
// those that \plain restores; 24 half-points are 12 points.
struct State {
    int font = -1;          // -1: the default font
    int halfPoints = 24;
    int color = 0;
    bool bold = false, italic = false, underline = false;
    Qt::Alignment align = Qt::AlignLeft;
    int uc = 1;
    Dest dest = Dest::Text;
    // Leaves out align, uc and dest, which have no part in a character format; a change in these
    // alone need not break a run of text.
    bool sameChars(const State& o) const {
        return font == o.font && halfPoints == o.halfPoints && color == o.color && bold == o.bold &&
               italic == o.italic && underline == o.underline;
    }
};

// What an open brace leaves on the stack: the state to restore and the offset of the brace, from
// which the group's own bytes can be cut out.
struct Group {
    State state;
    qsizetype start = 0;
};

// Collects one \pict group until it closes. The goal sizes are in twips, taken here at 15 to a
// pixel.
struct Picture {
    QByteArray kind;
    QByteArray hex;
    QByteArray binary;
    int goalW = 0, goalH = 0, picW = 0, picH = 0;
};

// Groups whose content is dropped without a \* before them. word_ asks only about the first word
// of a group.
bool isSkippedDestination(QByteArrayView w) {
    static const char* const words[] = {"stylesheet", "info", "header", "headerl", "headerr", "headerf",
                                        "footer", "footerl", "footerr", "footerf", "footnote", "annotation",
                                        "listtable", "listoverridetable", "revtbl", "filetbl", "nonshppict",
                                        "xe", "tc", "txe", "rxe"};
    for (const char* s : words)
        if (w == s) return true;
    return false;
}

// The crossed box shown in place of a group that is kept but not drawn. A one-pixel outline of
// width 31 covers pixels 0 to 31, the full edge of the image.
QPixmap placeholder() {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(230, 230, 230));
    QPainter p(&img);
    p.setPen(QColor(120, 120, 120));
    p.drawRect(0, 0, 31, 31);
    p.drawLine(0, 0, 31, 31);
    p.drawLine(31, 0, 0, 31);
    return QPixmap::fromImage(img);
}

// Holds the parse state for one input. Its tables and counters are not reset, so each document
// takes a new Reader; the input is held by reference and must outlive it.
class Reader {
public:
    Reader(const QByteArray& in, QTextDocument& doc) : m_in(in), m_doc(doc), m_cursor(&doc) {}

    void run() {
        // One edit block without undo: the document is laid out once at the end, and keeps no
        // history of its own loading.
        struct Batch {
            QTextDocument& doc;
            QTextCursor& cursor;
            // Initialised before the constructor's body switches undo off, so the destructor can
            // give the caller's setting back.
            const bool undo = doc.isUndoRedoEnabled();
            Batch(QTextDocument& d, QTextCursor& c) : doc(d), cursor(c) {
                doc.setUndoRedoEnabled(false);
                doc.clear();
                cursor = QTextCursor(&doc);
                cursor.beginEditBlock();
            }
            // Being a destructor, it also closes the edit block and restores undo when an
            // exception leaves run.
            ~Batch() {
                cursor.endEditBlock();
                doc.setUndoRedoEnabled(undo);
                doc.setModified(false);
            }
        } batch(m_doc, m_cursor);
        const qsizetype n = m_in.size();
        qsizetype i = 0;
        while (i < n) {
            const char c = m_in.at(i);
            if (c == '{') {
                // Tested before the push, so at most MaxDepth groups are open at once.
                if (int(m_stack.size()) >= RtfLimits::MaxDepth) refuse("groups nested too deeply");
                flush();
                m_stack.push_back(Group{m_st, i});
                m_groupStart = true;
                m_skip = 0;   // a brace ends a \u's fallback
                ++i;
                continue;
            }
            if (c == '}') {
                flush();
                if (m_stack.size() == 1) applyAlignment();   // the last paragraph's, before the root state goes
                closeGroup(i);
                // Bytes after the brace that closes the root group are not read.
                if (m_stack.empty()) break;   // the end of the document
                ++i;
                continue;
            }
            if (c == '\\') {
                // control takes the index after the backslash and returns the index of the next
                // unread byte.
                i = control(i + 1);
                continue;
            }
            // Any plain byte, a line break included, ends the place where a destination may be
            // named.
            m_groupStart = false;
            // Line breaks in the source only fold the file; paragraphs come from \par and its
            // like.
            if (c != '\r' && c != '\n') character(uchar(c));
            ++i;
        }
        flush();
        if (!m_stack.empty()) applyAlignment();   // unbalanced: the text ends where the bytes end
    }

private:
    // ---- groups ----

    void closeGroup(qsizetype end) {
        if (m_stack.empty()) return;
        const Group g = m_stack.back();
        m_stack.pop_back();
        const Dest inner = m_st.dest;
        const Dest outer = g.state.dest;
        // Comparing inner with outer picks the group that set the destination: a group nested
        // inside a picture has Pict on both sides and finishes nothing. The font table is the
        // reverse: an entry such as {\f0 Arial;} has FontTable on both sides, while the table's
        // own brace does not. The image goes in before the state is restored, so it takes the
        // format of its own group.
        if (inner == Dest::Pict && outer != Dest::Pict) finishPicture(g.start, end);
        else if (inner == Dest::Raw && outer != Dest::Raw) insertRaw(m_in.mid(g.start, end - g.start + 1));
        else if (inner == Dest::FontTable && outer == Dest::FontTable) finishFont();
        m_st = g.state;
        m_groupStart = false;
        m_skip = 0;   // a brace ends a \u's fallback
    }

    // ---- control words and symbols ----

    qsizetype control(qsizetype i) {
        // Handles what follows a backslash: a single symbol, or a word of letters with an optional
        // signed number and one optional space.
        const qsizetype n = m_in.size();
        if (i >= n) return i;
        const char c = m_in.at(i);
        if (!isLetter(c)) {
            const bool star = c == '*';
            // A \* leaves m_groupStart standing, so the word after it still counts as the first of
            // its group.
            if (!star) m_groupStart = false;
            // Must come before the fallback test below, because hexByte does its own counting of
            // m_skip.
            if (c == '\'') return hexByte(i + 1);
            if (m_skip > 0) {   // a control symbol is one character of a \u's fallback
                --m_skip;
                m_starred = false;
                return i + 1;
            }
            symbol(c);
            if (star) {
                m_starred = true;
                return i + 1;
            }
            return i + 1;
        }
        qsizetype j = i;
        while (j < n && isLetter(m_in.at(j))) {
            // Tested before each further letter, so a word of exactly MaxWordLength letters still
            // passes.
            if (j - i >= RtfLimits::MaxWordLength) refuse("control word too long");
            ++j;
        }
        const QByteArrayView word(m_in.constData() + i, j - i);   // no copy: control words are many
        bool hasParam = false;
        qint64 param = 0;
        bool negative = false;
        // A minus sign belongs to the word only if a digit follows; otherwise it stays in the
        // input as text.
        if (j < n && m_in.at(j) == '-' && j + 1 < n && isDigit(m_in.at(j + 1))) {
            negative = true;
            ++j;
        }
        const qsizetype digits = j;
        while (j < n && isDigit(m_in.at(j))) {
            // The digit limit is what bounds param; the multiplication below has no overflow check
            // of its own.
            if (j - digits >= RtfLimits::MaxDigits) refuse("number too long");
            param = param * 10 + (m_in.at(j) - '0');
            hasParam = true;
            ++j;
        }
        if (negative) param = -param;
        // One space only ends the word and is swallowed; a second one is text.
        if (j < n && m_in.at(j) == ' ') ++j;
        // The star counts only right before the group's first word, as in {\*\generator; both
        // flags are read here before they are cleared.
        const bool starred = m_starred && m_groupStart;
        const bool first = m_groupStart;
        m_starred = false;
        m_groupStart = false;
        // A control word (\bin with its data too) is one character of a \u's fallback.
        const bool fallback = m_skip > 0;
        if (fallback) --m_skip;
        // Handled even inside a fallback: the data may hold braces and backslashes, so it must be
        // stepped over by count and not parsed.
        if (word == "bin") return binary(j, hasParam ? param : 0);
        if (!fallback) word_(word, hasParam, param, starred, first);
        return j;
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // \'hh: takes only hexadecimal digits, at most two; with fewer there is no character.
    qsizetype hexByte(qsizetype i) {
        int value = 0, digits = 0;
        while (digits < 2 && i < m_in.size() && hexValue(m_in.at(i)) >= 0) {
            value = value * 16 + hexValue(m_in.at(i));
            ++digits;
            ++i;
        }
        if (digits < 2) return i;
        if (m_skip > 0) --m_skip;
        else byteDecoded(uchar(value));
        return i;
    }

    // A backslash before a line break acts as \par. With CR LF the CR makes the paragraph, and run
    // then passes over the LF as a plain byte, so there is only one break.
    void symbol(char c) {
        switch (c) {
        case '\\': case '{': case '}': literal(QLatin1Char(c)); break;
        case '~': literal(QChar(0x00A0)); break;
        case '_': literal(QChar(0x2011)); break;
        case '\n': case '\r': word_("par", false, 0, false, false); break;
        default: break;   // \- optional hyphen, \| and others: nothing
        }
    }

    // The count is cut to the bytes that are left, so the returned index cannot pass the end. The
    // data is kept only inside a picture and skipped elsewhere.
    qsizetype binary(qsizetype at, qint64 count) {
        const qint64 left = m_in.size() - at;
        if (count < 0) count = 0;
        if (count > left) count = left;
        if (m_st.dest == Dest::Pict) m_pict.binary += m_in.mid(at, count);
        return at + count;
    }

    // `first`: the word opens its group, where destinations are named.
    void word_(QByteArrayView w, bool hasParam, qint64 param, bool starred, bool first) {
        // In these two destinations words have no effect; nested groups inherit the destination
        // through the copied state, so the whole group stays ignored.
        if (m_st.dest == Dest::Skip || m_st.dest == Dest::Raw) return;
        // Stands before the picture branch, so a starred group inside a picture, such as
        // {\*\blipuid ...}, becomes Skip and its hexadecimal digits do not mix with the picture's.
        if (starred) {
            if (w == "shppict") return;   // the picture within is read
            m_st.dest = Dest::Skip;
            return;
        }
        if (m_st.dest == Dest::Pict) {
            pictWord(w, param);
            return;
        }
        // Past this point the word is ordinary formatting unless it is the first of its group and
        // names a destination.
        if (first) {
            if (w == "fonttbl") { m_st.dest = Dest::FontTable; return; }
            if (w == "colortbl") { m_st.dest = Dest::ColorTable; return; }
            if (w == "pict") { flush(); m_st.dest = Dest::Pict; m_pict = Picture{}; return; }
            if (w == "object") { flush(); m_st.dest = Dest::Raw; return; }
            if (isSkippedDestination(w)) { m_st.dest = Dest::Skip; return; }
        }
        if (m_st.dest == Dest::FontTable) {
            if (w == "f") {
                m_fontIndex = int(param);
                // Cleared for each entry, so a font that names no page does not inherit the one
                // before it.
                m_fontCodePage = 0;
            } else if (w == "fcharset") m_fontCodePage = charsetCodePage(param);
            else if (w == "cpg") m_fontCodePage = codePageName(clampTo(param, 0, 65535))[0] ? clampTo(param, 0, 65535) : 0;
            else if (w == "uc") m_st.uc = clampTo(param, 0, 16);
            else if (w == "u") {
                const qint64 v = param < 0 ? param + 65536 : param;
                if (v >= 0 && v <= 0xFFFF) m_fontName += QChar(char16_t(v));
                m_skip = m_st.uc;
            }
            return;
        }
        if (m_st.dest == Dest::ColorTable) {
            const int v = clampTo(param, 0, 255);
            if (w == "red") { m_rgb[0] = v; m_rgbSet = true; }
            else if (w == "green") { m_rgb[1] = v; m_rgbSet = true; }
            else if (w == "blue") { m_rgb[2] = v; m_rgbSet = true; }
            return;
        }
        // A toggle without a number or with a nonzero one switches on; \b0 switches off.
        const bool on = !hasParam || param != 0;
        if (w == "b") m_st.bold = on;
        else if (w == "i") m_st.italic = on;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" || w == "ulwave")
            m_st.underline = on;
        else if (w == "ulnone") m_st.underline = false;
        else if (w == "plain") {
            m_st.font = -1;
            m_st.halfPoints = 24;
            m_st.color = 0;
            m_st.bold = m_st.italic = m_st.underline = false;
        } else if (w == "f") m_st.font = clampTo(param, 0, 1 << 20);
        else if (w == "fs") { if (param > 0) m_st.halfPoints = int(qMin<qint64>(param, 3276)); }
        else if (w == "cf") m_st.color = clampTo(param, 0, 1 << 20);
        else if (w == "ansicpg") { if (codePageName(clampTo(param, 0, 65535))[0]) m_codePage = int(param); }
        else if (w == "deff") { m_defaultFont = clampTo(param, 0, 1 << 20); m_formats.clear(); }
        else if (w == "pard") m_st.align = Qt::AlignLeft;
        else if (w == "ql") m_st.align = Qt::AlignLeft;
        else if (w == "qc") m_st.align = Qt::AlignHCenter;
        else if (w == "qr") m_st.align = Qt::AlignRight;
        else if (w == "qj") m_st.align = Qt::AlignJustify;
        else if (w == "par" || w == "sect" || w == "page" || w == "row") paragraph();
        else if (w == "line") literal(QChar(QChar::LineSeparator));
        else if (w == "tab" || w == "cell") literal(QLatin1Char('\t'));
        else if (w == "uc") m_st.uc = clampTo(param, 0, 16);
        else if (w == "u") {
            qint64 v = param;
            if (v < 0) v += 65536;
            if (v >= 0 && v <= 0xFFFF) literal(QChar(char16_t(v)));
            m_skip = m_st.uc;
        }
        else if (w == "lquote") literal(QChar(0x2018));
        else if (w == "rquote") literal(QChar(0x2019));
        else if (w == "ldblquote") literal(QChar(0x201C));
        else if (w == "rdblquote") literal(QChar(0x201D));
        else if (w == "bullet") literal(QChar(0x2022));
        else if (w == "endash") literal(QChar(0x2013));
        else if (w == "emdash") literal(QChar(0x2014));
    }

    // PNG and JPEG keep their control word as the kind, because writeRtf writes it back as it is.
    // The other formats share one kind that finishPicture does not decode.
    void pictWord(QByteArrayView w, qint64 param) {
        const int v = clampTo(param, 0, 1 << 24);
        if (w == "pngblip" || w == "jpegblip") m_pict.kind = w.toByteArray();
        else if (w == "wmetafile" || w == "emfblip" || w == "macpict" || w == "dibitmap" || w == "wbitmap" ||
                 w == "pmmetafile")
            m_pict.kind = "other";
        else if (w == "picwgoal") m_pict.goalW = v;
        else if (w == "pichgoal") m_pict.goalH = v;
        else if (w == "picw") m_pict.picW = v;
        else if (w == "pich") m_pict.picH = v;
    }

    // ---- characters ----

    void character(uchar b) {
        switch (m_st.dest) {
        case Dest::Skip: case Dest::Raw: return;
        case Dest::Pict:
            // Drops the spaces and line breaks that stand between the digits.
            if (hexValue(char(b)) >= 0) m_pict.hex += char(b);
            return;
        case Dest::ColorTable:
            if (b == ';') {
                // An entry without components is stored as an invalid colour and not left out, so
                // the numbers stay right: in ";\red255\green0\blue0;" entry 0 is the default and
                // \cf1 finds red.
                m_colors.push_back(m_rgbSet ? QColor(m_rgb[0], m_rgb[1], m_rgb[2]) : QColor());
                m_formats.clear();
                m_rgb = {0, 0, 0};
                m_rgbSet = false;
            }
            return;
        case Dest::FontTable:
            if (m_skip > 0) --m_skip;
            else if (b == ';') finishFont();
            else byteDecoded(b);
            return;
        case Dest::Text:
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            byteDecoded(b);
            return;
        }
    }

    // A byte of text in the code page of where it stands: the font's (named by its \fcharset or
    // \cpg) or the document's (\ansicpg). A lead byte of a double-byte page waits for its pair.
    void byteDecoded(uchar b) {
        // The document's page applies unless the font being read, or the font in force, has one of
        // its own; a state without a font takes the default font's.
        int cp = m_codePage;
        if (m_st.dest == Dest::FontTable) {
            if (m_fontCodePage) cp = m_fontCodePage;
        } else {
            cp = m_fontCodePages.value(m_st.font < 0 ? m_defaultFont : m_st.font, m_codePage);
        }
        const char* name = codePageName(cp);
        if (!name[0]) {
            characterDecoded(cp1252Table()[b]);
            return;
        }
        // The decoder is kept between bytes because it holds a pending lead byte: in page 932 the
        // byte 82 gives an empty string, and A0 after it gives U+3042.
        auto it = m_decoders.find(cp);
        if (it == m_decoders.end()) it = m_decoders.emplace(cp, QStringDecoder(name)).first;
        const char byte = char(b);
        const QString text = it->second(QByteArrayView(&byte, 1));
        for (QChar c : text) characterDecoded(c);
    }

    void characterDecoded(QChar c) {
        if (m_st.dest == Dest::FontTable) {
            m_fontName += c;
            return;
        }
        if (m_st.dest != Dest::Text) return;
        literal(c);
    }

    // Text characters from all sources end here and join the pending run, which spares the
    // document one insertion per character.
    void literal(QChar c) {
        if (m_st.dest == Dest::FontTable) {
            m_fontName += c;
            return;
        }
        if (m_st.dest != Dest::Text) return;
        if (c.unicode() < 0x20 && c != QLatin1Char('\t')) return;   // control characters carry no text
        // The old run must go out with the state it was gathered under, before the new character
        // starts another.
        if (!m_pending.isEmpty() && !m_pendingState.sameChars(m_st)) flush();
        if (m_pending.isEmpty()) m_pendingState = m_st;
        m_pending += c;
    }

    // Runs at the ";" and again at the entry's closing brace; the second call finds the name empty
    // and the page already stored, so it changes nothing. The first definition of a font number
    // wins.
    void finishFont() {
        QString name;
        for (QChar ch : m_fontName)
            if (ch.unicode() >= 0x20) name += ch;   // a font name holds no control characters
        name = name.trimmed();
        if (m_fontIndex >= 0 && !name.isEmpty() && !m_fonts.contains(m_fontIndex)) {
            m_fonts.insert(m_fontIndex, name);
            // Formats made earlier may have resolved this font number to the default font's name.
            m_formats.clear();
        }
        if (m_fontIndex >= 0 && m_fontCodePage && !m_fontCodePages.contains(m_fontIndex))
            m_fontCodePages.insert(m_fontIndex, m_fontCodePage);
        m_fontName.clear();
    }

    // ---- output ----

    // The format of a state is made once: the document interns a format by its hash, which a
    // shared format computes only once.
    const QTextCharFormat& charFormat(const State& s) {
        // Packs the character fields into separate bits. The limits in word_ make them fit: font +
        // 1 is at most 1048577 and needs 21 bits, half-points up to 3276 need 12, and the colour
        // needs 21. Raising a limit there means moving the shifts here.
        const quint64 key = quint64(s.font + 1) | quint64(s.halfPoints) << 21 | quint64(s.color) << 33 |
                            quint64(s.bold) << 54 | quint64(s.italic) << 55 | quint64(s.underline) << 56;
        auto it = m_formats.find(key);
        if (it == m_formats.end()) it = m_formats.insert(key, makeCharFormat(s));
        // The reference points into the hash and holds only until m_formats changes; the callers
        // use it at once.
        return it.value();
    }

    QTextCharFormat makeCharFormat(const State& s) const {
        QTextCharFormat f;
        const int font = s.font < 0 ? m_defaultFont : s.font;
        // A number missing from the font table falls back to the default font's name; if that is
        // missing too, no family is set.
        const QString family = m_fonts.value(font, m_fonts.value(m_defaultFont));
        if (!family.isEmpty()) f.setFontFamilies({family});
        f.setFontPointSize(s.halfPoints / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        // Colour 0, numbers beyond the table and invalid entries leave the foreground unset, so
        // the document's own colour shows.
        if (s.color > 0 && s.color < int(m_colors.size()) && m_colors[s.color].isValid())
            f.setForeground(m_colors[s.color]);
        return f;
    }

    // Uses the state stored with the run, since m_st may have moved on already.
    void flush() {
        if (m_pending.isEmpty()) return;
        m_cursor.insertText(m_pending, charFormat(m_pendingState));
        m_pending.clear();
    }

    // Alignment is applied when a paragraph ends, because the last alignment word before the break
    // decides for all of it. m_blockAlign mirrors the block's value and saves the cursor work when
    // nothing changed.
    void applyAlignment() {
        if (m_blockAlign == m_st.align) return;
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setAlignment(m_st.align);
        m_cursor.setBlockFormat(bf);
        m_blockAlign = m_st.align;
    }

    void paragraph() {
        // Counts \par, \sect, \page, \row and a backslash before a line break alike.
        if (++m_paragraphs > RtfLimits::MaxParagraphs) refuse("too many paragraphs");
        // Order matters: the text and the alignment belong to the block that ends here, so both go
        // in before the new block moves the cursor on.
        flush();
        applyAlignment();
        // The block format is reused while the alignment stays the same. The property test catches
        // the first use, when a fresh format reports left without holding an alignment.
        if (m_newBlock.alignment() != m_st.align || !m_newBlock.hasProperty(QTextFormat::BlockAlignment)) {
            m_newBlock = QTextBlockFormat();
            m_newBlock.setAlignment(m_st.align);
        }
        m_cursor.insertBlock(m_newBlock, charFormat(m_st));
        m_blockAlign = m_st.align;
    }

    void insertImage(QTextImageFormat f) {
        // Puts the font, size and colour in force on the image as well, where writeRtf looks them
        // up like those of text.
        f.merge(charFormat(m_st));
        m_cursor.insertImage(f);
    }

    void finishPicture(qsizetype start, qsizetype end) {
        // Data from \bin takes precedence over hexadecimal digits.
        QByteArray bytes = m_pict.binary.isEmpty() ? QByteArray::fromHex(m_pict.hex) : m_pict.binary;
        QImage image;
        if (m_pict.kind == "pngblip" || m_pict.kind == "jpegblip") {
            QBuffer buf(&bytes);
            QImageReader reader(&buf, m_pict.kind == "pngblip" ? "png" : "jpeg");
            reader.setAllocationLimit(256);   // megabytes
            image = reader.read();
        }
        if (image.isNull()) {
            // A picture of another kind, or one that cannot be decoded, is kept as its whole
            // group, both braces included.
            insertRaw(m_in.mid(start, end - start + 1));
            return;
        }
        // The counter is shared with insertRaw and only grows, so each resource has its own name.
        const QString name = QStringLiteral("rtfpict:%1").arg(++m_images);
        m_doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        // Without a goal the pixel size is used: 100 pixels give 1500 twips, and the division by
        // 15 below gives a width of 100 again.
        const int gw = m_pict.goalW > 0 ? m_pict.goalW : image.width() * 15;
        const int gh = m_pict.goalH > 0 ? m_pict.goalH : image.height() * 15;
        f.setWidth(gw / 15.0);
        f.setHeight(gh / 15.0);
        // The source bytes travel with the image, so saving does not encode it again.
        f.setProperty(RtfPictureBytes, bytes);
        f.setProperty(RtfPictureKind, QString::fromLatin1(m_pict.kind));
        f.setProperty(RtfPictureGoal, QSize(gw, gh));
        insertImage(f);
    }

    void insertRaw(const QByteArray& group) {
        static const QPixmap box = placeholder();
        const QString name = QStringLiteral("rtfraw:%1").arg(++m_images);
        m_doc.addResource(QTextDocument::ImageResource, QUrl(name), box);
        QTextImageFormat f;
        f.setName(name);
        // writeRtf copies this property to the output in place of the placeholder.
        f.setProperty(RtfRawGroup, group);
        insertImage(f);
    }

    const QByteArray& m_in;
    QTextDocument& m_doc;
    QTextCursor m_cursor;
    std::vector<Group> m_stack;
    State m_st;
    // True from an opening brace until the first word, symbol other than \*, or plain byte.
    bool m_groupStart = false;
    bool m_starred = false;
    int m_skip = 0;
    QString m_pending;
    // The state at the first character of m_pending; it has no meaning while that is empty.
    State m_pendingState;
    QHash<int, QString> m_fonts;
    int m_defaultFont = 0;
    // Emptied when a font name, a colour or the default font is added or changed, since the
    // entries hold resolved names and colours and not their numbers.
    QHash<quint64, QTextCharFormat> m_formats;   // by the state's character fields
    Qt::Alignment m_blockAlign = Qt::AlignLeft;   // of the block being filled
    QTextBlockFormat m_newBlock;
    // -1 until the font table names a number; finishFont stores nothing before that.
    int m_fontIndex = -1;
    int m_fontCodePage = 0;              // of the font being read; 0: the document's
    QHash<int, int> m_fontCodePages;     // fonts whose \fcharset or \cpg names another page
    int m_codePage = 1252;               // \ansicpg
    std::map<int, QStringDecoder> m_decoders;   // by code page, those of codePageName only
    QString m_fontName;
    std::vector<QColor> m_colors;
    std::array<int, 3> m_rgb{0, 0, 0};
    bool m_rgbSet = false;
    Picture m_pict;
    int m_images = 0;
    int m_paragraphs = 0;   // paragraph breaks taken
};

// ---- writing ----

void appendText(QByteArray& out, const QString& text) {
    const auto& codes = cp1252Codes();
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') { out += '\\'; out += char(u); }
        else if (u == '\t') out += "\\tab ";
        else if (u == QChar::LineSeparator) out += "\\line ";
        else if (u == 0x00A0) out += "\\~";
        else if (u >= 0x20 && u < 0x7F) out += char(u);
        else if (auto it = codes.find(c); it != codes.end() && u >= 0x80) {
            // Where the code page differs from Latin-1 (the euro, quotes, dashes) the Unicode
            // value goes first, for readers that take 1252 bytes as Latin-1.
            if (u >= 0x100) out += "\\u" + QByteArray::number(qint16(u));
            out += "\\'";
            out += QByteArray::number(it.value(), 16).rightJustified(2, '0');
        } else if (u < 0x20) {
            // other control characters carry nothing
        } else {
            out += "\\u";
            out += QByteArray::number(qint16(u));
            out += '?';
        }
    }
}

// Tests single flags, since an alignment may carry vertical ones too; whatever matches none is
// written as left.
const char* alignWord(Qt::Alignment a) {
    if (a & Qt::AlignHCenter) return "\\qc";
    if (a & Qt::AlignRight) return "\\qr";
    if (a & Qt::AlignJustify) return "\\qj";
    return "\\ql";
}

QString familyOf(const QTextCharFormat& f, const QFont& fallback) {
    const QStringList fams = f.fontFamilies().toStringList();
    if (!fams.isEmpty() && !fams.first().isEmpty()) return fams.first();
    return fallback.family();
}

} // namespace

// The bytes must match from the very first one, which also ensures that run starts by opening the
// root group.
bool looksLikeRtf(const QByteArray& bytes) { return bytes.startsWith("{\\rtf"); }

void readRtf(const QByteArray& rtf, QTextDocument& doc) {
    // These two checks come before the document is touched. A refusal inside run comes after it
    // has been cleared, so the old content is gone by then.
    if (rtf.size() > RtfLimits::MaxBytes) refuse("file too large");
    if (!looksLikeRtf(rtf)) refuse("not rich text");
    Reader(rtf, doc).run();
}

// The first pass numbers fonts and colours and prepares the control words of each format; the
// second writes the paragraphs with them.
QByteArray writeRtf(const QTextDocument& doc) {
    const QFont base = doc.defaultFont();
    // Tables first: every font and colour used, in the order of first use, each looked up by
    // hash (a table entry is its number; colours are written as red, green and blue only).
    QStringList fonts;
    QHash<QString, int> fontIndex;
    QList<QColor> colors;
    QHash<QRgb, int> colorIndex;
    // The control words of each character format the document uses, by its format number (the
    // numbers run from 0 to the count of the document's formats).
    const qsizetype formats = doc.allFormats().size();
    // A null entry marks a format not met yet; a finished one always holds at least \plain, the
    // font and the size.
    std::vector<QByteArray> formatWords(static_cast<size_t>(formats));
    fontIndex.reserve(formats);
    colorIndex.reserve(formats);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const int formatNumber = it.fragment().charFormatIndex();
            if (formatNumber < 0 || formatNumber >= formats || !formatWords[size_t(formatNumber)].isNull()) continue;
            const QTextCharFormat f = it.fragment().charFormat();
            const QString fam = familyOf(f, base);
            auto font = fontIndex.constFind(fam);
            if (font == fontIndex.constEnd()) {
                // The size before the append is the index the name is about to get.
                font = fontIndex.insert(fam, int(fonts.size()));
                fonts << fam;
            }
            QByteArray words = "\\plain\\f" + QByteArray::number(font.value());
            // The size comes from the format, then from the document's default font, and is 12
            // points if neither gives one in points. RTF counts half-points, so 10.5 is written as
            // \fs21.
            const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : (base.pointSizeF() > 0 ? base.pointSizeF() : 12);
            words += "\\fs" + QByteArray::number(qRound(pt * 2));
            if (f.fontWeight() >= QFont::Bold) words += "\\b";
            if (f.fontItalic()) words += "\\i";
            if (f.fontUnderline()) words += "\\ul";
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QRgb c = f.foreground().color().rgb();
                auto color = colorIndex.constFind(c);
                if (color == colorIndex.constEnd()) {
                    color = colorIndex.insert(c, int(colors.size()) + 1);   // entry 0 is the default colour
                    colors << f.foreground().color();
                }
                words += "\\cf" + QByteArray::number(color.value());
            }
            words += ' ';
            formatWords[size_t(formatNumber)] = words;
        }
    // A document without any text fragment still needs entry 0, which \deff0 names.
    if (fonts.isEmpty()) fonts << base.family();

    QByteArray out;
    out.reserve(doc.characterCount() * 2 + 256);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        QByteArray name;
        appendText(name, fonts[i]);
        out += name.replace(';', "\\'3b");   // a plain ";" ends the name
        out += ";}";
    }
    out += "}\r\n";
    if (!colors.isEmpty()) {
        // The lone ";" is the empty entry 0, which is why the numbers given out above start at 1.
        out += "{\\colortbl ;";
        for (const QColor& c : colors)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                   QByteArray::number(c.blue()) + ";";
        out += "}\r\n";
    }

    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += "\\pard";
        out += alignWord(b.blockFormat().alignment());
        out += ' ';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int formatNumber = frag.charFormatIndex();
            // The words begin with \plain, so nothing carries over from the fragment before and no
            // group is needed around each one.
            if (formatNumber >= 0 && formatNumber < formats) out += formatWords[size_t(formatNumber)];
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat()) {
                const QTextImageFormat img = f.toImageFormat();
                // Neighbouring images with the same format share one fragment, with one character
                // for each image.
                for (int k = 0; k < frag.length(); ++k) {
                    if (img.hasProperty(RtfRawGroup)) {
                        out += img.property(RtfRawGroup).toByteArray();
                        continue;
                    }
                    QByteArray bytes = img.property(RtfPictureBytes).toByteArray();
                    QByteArray kind = img.property(RtfPictureKind).toString().toLatin1();
                    QSize goal = img.property(RtfPictureGoal).toSize();
                    // An image that did not come from the reader has no stored bytes; it is
                    // fetched from the document's resources by name and encoded as PNG, or left
                    // out if it is not there.
                    if (bytes.isEmpty()) {
                        const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(img.name())).value<QImage>();
                        if (image.isNull()) continue;
                        QBuffer buf(&bytes);
                        buf.open(QIODevice::WriteOnly);
                        image.save(&buf, "PNG");
                        kind = "pngblip";
                        goal = QSize(image.width() * 15, image.height() * 15);
                    }
                    // The size set on the image wins over the stored goal, so a resized picture
                    // keeps its new size: 200 pixels become 3000 twips.
                    if (img.width() > 0 && img.height() > 0) goal = QSize(qRound(img.width() * 15), qRound(img.height() * 15));
                    out += "{\\pict\\" + kind + "\\picwgoal" + QByteArray::number(goal.width()) + "\\pichgoal" +
                           QByteArray::number(goal.height()) + "\r\n";
                    const QByteArray hex = bytes.toHex();
                    // 128 digits are 64 bytes a line; the reader drops the line breaks again.
                    for (qsizetype p = 0; p < hex.size(); p += 128) {
                        out += hex.mid(p, 128);
                        out += "\r\n";
                    }
                    out += '}';
                }
            } else {
                appendText(out, frag.text());
            }
        }
        // The break stands between paragraphs only; one after the last would be read back as an
        // extra empty paragraph.
        if (b.next().isValid()) out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

} // namespace Ajuda
