/*
 * Collects cells one at a time and turns them into a BIFF8 .xls workbook inside an OLE2 compound
 * file. The setters check the position, turn styles and texts into numbers from tables shared by
 * the whole workbook, and keep each row's cells sorted by column in the current sheet. Encoding
 * waits until toBytes or save, which run workbookStream (globals, then each sheet's head, cells
 * and tail) and wrap the result with compoundFile. Format and string numbers are positions in
 * those shared tables, so globals must write the tables in the order they were filled.
 */
#include "XlsWriter.h"
#include "VbError.h"
#include "AtomicFile.h"
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Export {

namespace {

const QString kSource = QStringLiteral("XlsWriter");
constexpr int kMaxRecordData = 8224;     // BIFF8: longest record body; longer data goes on in CONTINUE records
// Cell formats are numbered by their place among the XF records. 0 to 14 are the style formats, 15
// is the default cell format, and entry i of m_xfs becomes 16 + i. Changing how many XF records
// globals writes before m_xfs means changing this constant too.
constexpr uint16_t kFirstCellXf = 16;    // 15 style formats and the default cell format come first
// Entry i of m_formats gets number 164 + i, both in findXf and in the FORMAT records that globals
// writes.
constexpr uint16_t kFirstCustomFormat = 164;
constexpr uint16_t kBoldFont = 5;        // font index 4 does not exist in BIFF: the fifth font is number 5

// Little-endian byte building.
struct Bytes {
    QByteArray data;
    Bytes& u8(unsigned v) { data.append(char(v & 0xFF)); return *this; }
    Bytes& u16(unsigned v) {
        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        data.append(b, 2);
        return *this;
    }
    Bytes& u32(uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
        return *this;
    }
    Bytes& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        char b[8];
        qToLittleEndian(bits, b);
        data.append(b, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& b) { data.append(b); return *this; }
    // A record's type and body length, the body to follow.
    Bytes& head(uint16_t type, int length) { return u16(type).u16(unsigned(length)); }
};

// Writes the four header bytes, type then body length, both little-endian, and then the body. The
// length field has 16 bits and nothing is split here, so a body that can outgrow kMaxRecordData
// has to be cut up by the caller, as sharedStrings does.
void record(QByteArray& out, uint16_t type, const QByteArray& body = {}) {
    const char h[4] = {char(type & 0xFF), char(type >> 8), char(body.size() & 0xFF), char(body.size() >> 8)};
    out.append(h, 4);
    out.append(body);
}

// True for an empty string as well, which is then written with the one-byte flag and no
// characters.
bool fitsOneByte(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// The characters of a BIFF8 string: one byte each when they all fit, else UTF-16LE.
void appendChars(Bytes& b, const QString& s, int from, int count, bool wide) {
    // The range must lie within the string. The caller decides on the width once for the whole
    // string, because the flag byte it writes before the characters has to match what is written
    // here.
    for (int i = from; i < from + count; ++i) {
        if (wide) b.u16(s[i].unicode());
        else b.u8(s[i].unicode());
    }
}

// A string with a one-byte length (sheet and font names).
QByteArray shortString(const QString& s) {
    const bool wide = !fitsOneByte(s);
    Bytes b;
    // The length counts UTF-16 units, not bytes, and must stay below 256. validSheetName keeps
    // sheet names to 31.
    b.u8(unsigned(s.size())).u8(wide ? 1 : 0);
    appendChars(b, s, 0, int(s.size()), wide);
    return b.data;
}

// A string with a two-byte length (number formats).
QByteArray longString(const QString& s) {
    const bool wide = !fitsOneByte(s);
    Bytes b;
    b.u16(unsigned(s.size())).u8(wide ? 1 : 0);
    appendChars(b, s, 0, int(s.size()), wide);
    return b.data;
}

QByteArray xf(uint16_t font, uint16_t format, uint16_t typeAndParent, uint8_t used) {
    Bytes b;
    b.u16(font).u16(format).u16(typeAndParent)
     .u8(0x20)        // aligned to the bottom
     .u8(0).u8(0).u8(used)
     .u32(0).u32(0)   // no borders
     .u16(0x20C0);    // pattern colours: the system's window text and background
    return b.data;
}

QByteArray font(bool bold) {
    Bytes b;
    b.u16(200)                 // 10 points, in twentieths
     .u16(bold ? 1 : 0)        // the old bold flag, which readers still look at
     .u16(0x7FFF)              // the window text colour
     .u16(bold ? 700 : 400)
     .u16(0).u8(0).u8(0).u8(0).u8(0)
     .raw(shortString(QStringLiteral("Arial")));
    return b.data;
}

// Number formats every reader knows by their number.
int builtInFormat(const QString& f) {
    // The match is on the exact text: "0.00" gives 2, while "0.0" gives -1 and findXf then
    // registers it as a custom format. An empty format counts as General.
    static const QHash<QString, int> known{
        {QStringLiteral("General"), 0}, {QStringLiteral("0"), 1}, {QStringLiteral("0.00"), 2},
        {QStringLiteral("#,##0"), 3}, {QStringLiteral("#,##0.00"), 4}, {QStringLiteral("0%"), 9},
        {QStringLiteral("0.00%"), 10}, {QStringLiteral("0.00E+00"), 11}, {QStringLiteral("@"), 49},
    };
    return f.isEmpty() ? 0 : known.value(f, -1);
}

// The RK form of a number (a 30-bit whole number or the top 30 bits of the double, either
// possibly divided by 100) when it gives back exactly the same value.
bool rkOf(double v, uint32_t* rk) {
    // Bits are compared besides values because 0.0 == -0.0 is true for doubles; only the bit
    // pattern tells whether the sign survived.
    auto bitsOf = [](double d) { uint64_t b; std::memcpy(&b, &d, sizeof b); return b; };
    // The first round tries the value itself, the second the value times 100. The two low bits of
    // the result say which form was used: bit 1 marks a whole number, bit 0 a division by 100. So
    // 5 becomes 5 * 4 + 2 = 22, and 1.23 fails the first round but becomes 123 * 4 + 3 = 495 in
    // the second.
    for (int hundredths = 0; hundredths < 2; ++hundredths) {
        const double x = hundredths ? v * 100.0 : v;
        // The limits are those of a signed 30-bit number, -2^29 to 2^29 - 1. Testing them before
        // the cast matters, as converting a double outside the range of int32_t is undefined.
        if (x >= -536870912.0 && x <= 536870911.0 && x == std::floor(x)) {
            const int32_t n = int32_t(x);
            // Multiplying by 100 can round, so the number is divided back and must equal the
            // original. Negative zero is turned away here because a whole number cannot carry its
            // sign; the floating form below keeps it.
            if ((hundredths ? double(n) / 100.0 : double(n)) == v && !(v == 0 && std::signbit(v))) {
                *rk = (uint32_t(n) << 2) | 2u | uint32_t(hundredths);
                return true;
            }
        }
        const uint64_t b = bitsOf(x);
        // The floating form keeps only the upper 30 bits of the double, so the lower 34 must be
        // zero. 0.5 passes, 0.1 does not. The two lowest bits of the upper half are thereby free
        // for the flags.
        if ((b & 0x3FFFFFFFFull) == 0) {
            double back;
            const uint64_t top = b;
            std::memcpy(&back, &top, sizeof back);
            if ((hundredths ? back / 100.0 : back) == v && bitsOf(hundredths ? back / 100.0 : back) == bitsOf(v)) {
                *rk = uint32_t(b >> 32) | uint32_t(hundredths);
                return true;
            }
        }
    }
    return false;
}

// BIFF8 cell reference bits: both row and column relative (A1 rather than $A$1).
constexpr uint16_t kRelative = 0xC000;

// The size of the token bytes built below: 1 + 4 * 2 for the range and 1 + 1 + 2 for the function.
// sheetCells writes the FORMULA record's length from this constant before it has the tokens, and
// cellTotals reserves room by it, so it must change together with sumFormula.
constexpr int kSumTokenBytes = 13;
QByteArray sumFormula(int r1, int c1, int r2, int c2) {
    Bytes b;
    b.u8(0x25)                               // tAreaR: the range
     .u16(unsigned(r1)).u16(unsigned(r2)).u16(unsigned(c1) | kRelative).u16(unsigned(c2) | kRelative)
     .u8(0x42).u8(1).u16(4);                 // tFuncVarV: SUM with one argument
    return b.data;
}

// The shared string table with its CONTINUE records, and the EXTSST index into it.
QByteArray sharedStrings(const QStringList& strings, uint32_t total, int streamOffset) {
    // Each body becomes one record: the first the SST itself, the others its CONTINUE records.
    // Record types and headers are added only at the end, but recordStart already counts the four
    // header bytes so that the index positions come out right.
    std::vector<QByteArray> bodies;
    Bytes cur;
    cur.u32(total).u32(uint32_t(strings.size()));
    int recordStart = streamOffset;   // where the record being filled begins in the stream
    // Strings per index entry, at least 8 and otherwise enough to keep the index at 128 entries or
    // fewer. With 2000 strings, 2127 / 128 gives 16 per entry and thus 125 entries.
    const int perBucket = std::max(8, int((strings.size() + 127) / 128));
    Bytes index;
    index.u16(unsigned(perBucket));
    auto flush = [&] {
        recordStart += 4 + int(cur.data.size());
        bodies.push_back(cur.data);
        cur.data.clear();
    };
    for (int i = 0; i < strings.size(); ++i) {
        const QString& s = strings[i];
        const bool wide = !fitsOneByte(s);
        const int charSize = wide ? 2 : 1;
        // A string's length and flags never straddle two records, nor does a character.
        if (kMaxRecordData - cur.data.size() < 3 + charSize) flush();
        if (i % perBucket == 0) {
            // Each entry holds the string's position in the whole stream and its offset within its
            // record, header included. The first string follows the two 4-byte counts, so its
            // offset is 4 + 8 = 12. This has to come after the flush above, which may move the
            // string to a new record.
            index.u32(uint32_t(recordStart + 4 + cur.data.size())).u16(unsigned(4 + cur.data.size())).u16(0);
        }
        cur.u16(unsigned(s.size())).u8(wide ? 1 : 0);
        int done = 0;
        while (done < s.size()) {
            // Dividing by the character size rounds down, so a wide character is not cut in half;
            // an odd byte at the end of the record is left out. The check before the string's
            // header guarantees room for at least one character, so the loop always advances.
            const int room = int((kMaxRecordData - cur.data.size()) / charSize);
            const int take = std::min(room, int(s.size()) - done);
            appendChars(cur, s, done, take, wide);
            done += take;
            if (done < s.size()) {
                flush();
                cur.u8(wide ? 1 : 0);   // the rest of the string starts with its flags again
            }
        }
    }
    // The last record is still open when the loop ends. With no strings at all it is the only one
    // and holds just the two counts.
    bodies.push_back(cur.data);
    QByteArray out;
    for (size_t i = 0; i < bodies.size(); ++i) record(out, i == 0 ? 0x00FC : 0x003C, bodies[i]);
    record(out, 0x00FF, index.data);
    return out;
}

// --- OLE2 compound file with one stream, "Workbook"
constexpr uint32_t kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kDifatSector = 0xFFFFFFFC;
constexpr int kSector = 512;
constexpr int kIdsPerSector = kSector / 4;
constexpr int kHeaderDifat = 109;

QByteArray directoryEntry(const QString& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    Bytes b;
    // Every entry is 128 bytes, so the four that compoundFile writes fill exactly one sector. The
    // name field takes 32 UTF-16 units padded with zeros, and the length after it is in bytes with
    // the terminating zero counted: 18 for "Workbook".
    for (int i = 0; i < 32; ++i) b.u16(i < name.size() ? name[i].unicode() : 0);
    b.u16(name.isEmpty() ? 0 : unsigned(2 * (name.size() + 1)));
    b.u8(type).u8(1);                        // black node
    b.u32(kFree).u32(kFree).u32(child);      // no siblings
    for (int i = 0; i < 16; ++i) b.u8(0);    // class id
    b.u32(0);                                // state bits
    b.u32(0).u32(0).u32(0).u32(0);           // creation and modification times
    b.u32(start).u32(size).u32(0);
    return b.data;
}

// The compound file around a stream: what comes before it, the zeros that fill its last
// sector, and what follows (directory and allocation tables).
struct CompoundParts { QByteArray header, padding, trailer; };

CompoundParts compoundFile(const QByteArray& stream) {
    // A stream below 4096 bytes would belong in the mini stream; padding keeps it a plain one.
    qsizetype padded = std::max<qsizetype>(stream.size(), 4096);
    // The stream's recorded size is this padded one, so a reader also sees the zeros after the
    // last sheet's EOF record.
    if (padded % kSector) padded += kSector - padded % kSector;
    const int streamSectors = int(padded / kSector);
    int fatSectors = 1, difatSectors = 0;
    // The allocation table has to list its own sectors and the DIFAT's, so adding one can call for
    // another; the loop repeats until the counts agree. A stream of 127 sectors plus one directory
    // and one FAT sector makes 129, over the 128 that a FAT sector can list; the second round has
    // 2 FAT sectors, 130 in all, and stops.
    for (;;) {
        const int total = streamSectors + 1 + fatSectors + difatSectors;
        const int needFat = (total + kIdsPerSector - 1) / kIdsPerSector;
        // The header lists the first 109 FAT sectors. Each DIFAT sector lists 127 more and uses
        // its last slot to link to the next, so the 110th FAT sector brings in the first DIFAT
        // sector.
        const int needDifat = needFat > kHeaderDifat ? (needFat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // Sector numbers start after the 512-byte header, so the stream begins at sector 0. The
    // directory, FAT and DIFAT follow in that order, and the trailer must be appended in the same
    // order for these numbers to hold.
    const uint32_t dirSector = uint32_t(streamSectors);
    const uint32_t firstFat = dirSector + 1;
    const uint32_t firstDifat = firstFat + uint32_t(fatSectors);

    std::vector<uint32_t> fat(size_t(fatSectors) * kIdsPerSector, kFree);
    // Each sector's entry names the one after it, which makes the stream a single unbroken chain.
    // Entries past the last sector in use stay kFree.
    for (int i = 0; i < streamSectors; ++i) fat[size_t(i)] = i + 1 < streamSectors ? uint32_t(i + 1) : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (int i = 0; i < fatSectors; ++i) fat[firstFat + uint32_t(i)] = kFatSector;
    for (int i = 0; i < difatSectors; ++i) fat[firstDifat + uint32_t(i)] = kDifatSector;

    Bytes header;
    header.raw(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    for (int i = 0; i < 16; ++i) header.u8(0);
    header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6);
    for (int i = 0; i < 6; ++i) header.u8(0);
    header.u32(0).u32(uint32_t(fatSectors)).u32(dirSector).u32(0).u32(4096)
          .u32(kEndOfChain).u32(0)                                   // no mini FAT
          .u32(difatSectors ? firstDifat : kEndOfChain).u32(uint32_t(difatSectors));
    for (int i = 0; i < kHeaderDifat; ++i) header.u32(i < fatSectors ? firstFat + uint32_t(i) : kFree);

    CompoundParts parts;
    parts.header = header.data;
    parts.padding = QByteArray(padded - stream.size(), '\0');
    QByteArray& tail = parts.trailer;
    // The root's child is 1, the position of the Workbook entry in this directory. Its own start
    // is an end-of-chain mark with size 0, since there is no mini stream. The two empty entries
    // fill up the sector.
    tail = directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0)
         + directoryEntry(QStringLiteral("Workbook"), 2, kFree, 0, uint32_t(padded))
         + directoryEntry(QString(), 0, kFree, 0, 0) + directoryEntry(QString(), 0, kFree, 0, 0);
    Bytes fatBytes;
    for (uint32_t id : fat) fatBytes.u32(id);
    tail.append(fatBytes.data);
    Bytes difat;
    for (int d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < kIdsPerSector - 1; ++i) {
            // Numbering goes on where the header's list stopped: the first slot of the first DIFAT
            // sector is for FAT sector 109, counted from 0, and that of the second for 236.
            const int n = kHeaderDifat + d * (kIdsPerSector - 1) + i;
            difat.u32(n < fatSectors ? firstFat + uint32_t(n) : kFree);
        }
        difat.u32(d + 1 < difatSectors ? firstDifat + uint32_t(d + 1) : kEndOfChain);
    }
    tail.append(difat.data);
    return parts;
}

bool validSheetName(const QString& name) {
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    if (name.isEmpty() || name.size() > 31 || name.startsWith('\'') || name.endsWith('\'')) return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
}

} // namespace

XlsWriter::XlsWriter(const QString& firstSheetName) { addSheet(firstSheetName); }

// Names must be unique regardless of case. The new sheet becomes the current one, so the setters
// that follow write to it until setCurrentSheet is called. Gives the index to pass there.
int XlsWriter::addSheet(const QString& name) {
    if (!validSheetName(name))
        VBA::Raise(VBA::errInvalidProcedureCall, kSource,
                   QStringLiteral("Nome de folha inválido: \"%1\" (1 a 31 caracteres, sem : \\ / ? * [ ]).").arg(name));
    for (const Sheet& s : m_sheets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            VBA::Raise(VBA::errInvalidProcedureCall, kSource, QStringLiteral("Já existe uma folha \"%1\".").arg(name));
    m_lastCells = nullptr;   // the sheets may move
    Sheet sheet;
    sheet.name = name;
    m_sheets.push_back(std::move(sheet));
    m_current = int(m_sheets.size()) - 1;
    return m_current;
}

void XlsWriter::setCurrentSheet(int index) {
    if (index < 0 || index >= sheetCount()) VBA::Raise(VBA::errSubscriptOutOfRange, kSource);
    // The row kept by put needs no reset here, because put compares its sheet number with
    // m_current before using it.
    m_current = index;
}

// Rows and columns count from 0, while the messages show them from 1. The setters run this before
// they touch the tables or cast the column to 16 bits, and put relies on it for its indexing.
void XlsWriter::check(int row, int col) const {
    if (row < 0 || row >= MaxRows)
        VBA::Raise(VBA::errInvalidProcedureCall, kSource,
                   QStringLiteral("Uma folha .xls tem no máximo %1 linhas: a linha %2 não cabe.").arg(MaxRows).arg(row + 1));
    if (col < 0 || col >= MaxColumns)
        VBA::Raise(VBA::errInvalidProcedureCall, kSource,
                   QStringLiteral("Uma folha .xls tem no máximo %1 colunas: a coluna %2 não cabe.").arg(MaxColumns).arg(col + 1));
}

// Stores a cell in the current sheet and keeps the row sorted by column with one cell per column,
// which find, the MULRK runs and the last-column search in sheetHead depend on. Writing to an
// occupied cell replaces it.
void XlsWriter::put(int row, int col, const Cell& cell) {
    // Rows are mostly filled one after the other: the last row used is kept at hand.
    if (m_lastSheet != m_current || m_lastRow != row || !m_lastCells) {
        Sheet& s = m_sheets[size_t(m_current)];
        // The row list at least doubles, up to MaxRows, so filling downwards does not reallocate
        // for each row: with 100 rows, row 100 grows it to 200. Many rows may therefore be empty,
        // and firstRow and lastRow, not the list's size, tell what is in use.
        if (size_t(row) >= s.rows.size()) {
            m_lastCells = nullptr;   // the rows move
            s.rows.resize(std::max(size_t(row) + 1, std::min(s.rows.size() * 2, size_t(MaxRows))));
        }
        if (s.firstRow < 0 || row < s.firstRow) s.firstRow = row;
        if (row > s.lastRow) s.lastRow = row;
        // The width of the row being left has to be read before the pointer changes. If the rows
        // have just moved, the pointer is null and the earlier width stays in use.
        if (m_lastCells) m_lastWidth = m_lastCells->size();
        m_lastCells = &s.rows[size_t(row)];
        m_lastSheet = m_current;
        m_lastRow = row;
        // A table's rows are alike: room for as many cells as the row before.
        if (m_lastCells->empty()) m_lastCells->reserve(std::max<size_t>(m_lastWidth, 1));
    }
    std::vector<Cell>& cells = *m_lastCells;
    // Cells written from left to right end here with a plain append; others need the search below.
    if (cells.empty() || cells.back().col < col) {
        cells.push_back(cell);
        return;
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int k) { return c.col < k; });
    if (it != cells.end() && it->col == col) *it = cell;
    else cells.insert(it, cell);
}

// Gives null for a row or column with no cell. The pointer leads into the row's vector, so a later
// put can invalidate it.
const XlsWriter::Cell* XlsWriter::find(const Sheet& s, int row, int col) const {
    if (row < 0 || size_t(row) >= s.rows.size()) return nullptr;
    const std::vector<Cell>& cells = s.rows[size_t(row)];
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int k) { return c.col < k; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

// A short list of styles already resolved spares most calls the lookups in findXf. It stops
// growing at 32 entries, after which further styles go through findXf each time and still get the
// same number.
uint16_t XlsWriter::xfFor(const CellStyle& style) {
    for (const auto& [known, xf] : m_styleXfs)
        if (known.bold == style.bold && known.numberFormat == style.numberFormat) return xf;
    const uint16_t found = findXf(style);
    if (m_styleXfs.size() < 32) m_styleXfs.emplace_back(style, found);
    return found;
}

// Styles with the same format number and boldness share one cell format. In a new workbook, bold
// "0.00" has the key (2, true) and gets 16, the next different style gets 17, and plain General
// gets 15 without being stored.
uint16_t XlsWriter::findXf(const CellStyle& style) {
    int format = builtInFormat(style.numberFormat);
    if (format < 0) {
        int i = int(m_formats.indexOf(style.numberFormat));
        if (i < 0) {
            m_formats << style.numberFormat;
            i = int(m_formats.size()) - 1;
        }
        format = kFirstCustomFormat + i;
    }
    if (format == 0 && !style.bold) return kFirstCellXf - 1;   // the default cell format
    const std::pair<uint16_t, bool> key(uint16_t(format), style.bold);
    auto it = std::find(m_xfs.begin(), m_xfs.end(), key);
    if (it != m_xfs.end()) return uint16_t(kFirstCellXf + (it - m_xfs.begin()));
    if (m_xfs.size() >= 4000)   // BIFF8 holds about 4,000 cell formats
        VBA::Raise(VBA::errInvalidProcedureCall, kSource, QStringLiteral("Demasiados formatos de célula diferentes."));
    m_xfs.push_back(key);
    return uint16_t(kFirstCellXf + m_xfs.size() - 1);
}

// Gives each different text one index through a hash table with linear probing. A slot holds the
// index plus one, so that 0 can mean free. m_hashes runs parallel to m_strings, which lets the
// table grow without hashing the texts again.
uint32_t XlsWriter::stringIndex(const QString& text) {
    // Starting at 4096 and doubling keeps the size a power of two, as the masks require. The
    // 2049th string finds 2048 * 2 >= 4096 and raises it to 8192. Free slots always remain,
    // without which the probing loops would not end.
    if (size_t(m_strings.size()) * 2 >= m_slots.size()) {
        // Grow (or make) the table, at most half full.
        m_slots.assign(std::max<size_t>(4096, m_slots.size() * 2), 0);
        const size_t mask = m_slots.size() - 1;
        for (size_t k = 0; k < m_hashes.size(); ++k) {
            size_t i = m_hashes[k] & mask;
            while (m_slots[i]) i = (i + 1) & mask;
            m_slots[i] = uint32_t(k + 1);
        }
    }
    const size_t hash = qHash(text);
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (const uint32_t slot = m_slots[i]) {
        // The stored hash is compared first, so texts are only compared in full when their hashes
        // agree.
        if (m_hashes[slot - 1] == hash && m_strings[slot - 1] == text) return slot - 1;
        i = (i + 1) & mask;
    }
    const uint32_t index = uint32_t(m_strings.size());
    m_slots[i] = index + 1;
    m_hashes.push_back(hash);
    m_strings << text;
    return index;
}

void XlsWriter::setText(int row, int col, const QString& text, const CellStyle& style) {
    check(row, col);
    if (text.size() > MaxTextLength)
        VBA::Raise(VBA::errInvalidProcedureCall, kSource,
                   QStringLiteral("Uma célula .xls leva no máximo %1 caracteres (linha %2, coluna %3).").arg(MaxTextLength).arg(row + 1).arg(col + 1));
    Cell c;
    c.col = uint16_t(col);
    c.xf = xfFor(style);
    c.kind = Kind::Text;
    c.index = stringIndex(text);
    put(row, col, c);
}

void XlsWriter::setNumber(int row, int col, double value, const CellStyle& style) {
    check(row, col);
    // Infinity and NaN are refused, as a NUMBER record has no valid form for them.
    if (!std::isfinite(value))
        VBA::Raise(VBA::errOverflow, kSource, QStringLiteral("Número inválido na linha %1, coluna %2.").arg(row + 1).arg(col + 1));
    Cell c;
    c.col = uint16_t(col);
    c.xf = xfFor(style);
    c.kind = Kind::Number;
    c.number = value;
    put(row, col, c);
}

void XlsWriter::setDate(int row, int col, VBA::Date date, const CellStyle& style) {
    CellStyle s = style;
    // A date is stored as its serial number, and only the number format makes it look like a date.
    // Without one, the cell would show the bare number.
    if (s.numberFormat.isEmpty()) s.numberFormat = defaultDateFormat();
    setNumber(row, col, date.serial, s);
}

void XlsWriter::setBoolean(int row, int col, bool value, const CellStyle& style) {
    check(row, col);
    Cell c;
    c.col = uint16_t(col);
    c.xf = xfFor(style);
    c.kind = Kind::Boolean;
    c.number = value ? 1 : 0;
    put(row, col, c);
}

void XlsWriter::setValue(int row, int col, const VBA::Variant& value, const CellStyle& style) {
    switch (value.varType()) {
    case VBA::vbEmpty:
    // Empty and Null store nothing: a cell already there keeps its content and the style is not
    // applied. The position is still checked, so a wrong one fails as it would for other values.
    case VBA::vbNull: check(row, col); return;
    case VBA::vbString: setText(row, col, VBA::CStr(value), style); return;
    case VBA::vbBoolean: setBoolean(row, col, VBA::CBool(value), style); return;
    case VBA::vbDate: setDate(row, col, VBA::CDate(value), style); return;
    case VBA::vbCurrency: setNumber(row, col, VBA::CCur(value).toDouble(), style); return;
    default:
        if (value.isNumeric()) setNumber(row, col, VBA::CDbl(value), style);
        else setText(row, col, VBA::DisplayText(value), style);
    }
}

// Takes the corners in either order. The range itself is kept in the sheet's sums and the cell
// only holds its index there. Only a range that contains the cell itself is refused; a circle
// through other sums is cut off by the depth limit in sumOf.
void XlsWriter::setSum(int row, int col, int firstRow, int firstCol, int lastRow, int lastCol, const CellStyle& style) {
    check(row, col);
    check(firstRow, firstCol);
    check(lastRow, lastCol);
    if (firstRow > lastRow) std::swap(firstRow, lastRow);
    if (firstCol > lastCol) std::swap(firstCol, lastCol);
    if (row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol)
        VBA::Raise(VBA::errInvalidProcedureCall, kSource, QStringLiteral("A soma da linha %1, coluna %2 inclui a própria célula.").arg(row + 1).arg(col + 1));
    Sheet& s = m_sheets[size_t(m_current)];
    Cell c;
    c.col = uint16_t(col);
    c.xf = xfFor(style);
    c.kind = Kind::Sum;
    c.index = uint32_t(s.sums.size());
    s.sums.push_back({firstRow, firstCol, lastRow, lastCol});
    put(row, col, c);
}

void XlsWriter::setColumnWidth(int col, double characters) {
    check(0, col);
    // Widths are stored in 1/256 of a character, so 10.5 becomes 2688. The upper limit of 255
    // gives 65280, which still fits 16 bits.
    const double w = std::clamp(characters, 0.0, 255.0);
    m_sheets[size_t(m_current)].widths[col] = uint16_t(std::lround(w * 256));
}

int XlsWriter::rowCount() const {
    const Sheet& s = m_sheets[size_t(m_current)];
    // Counts from the top of the sheet, so empty rows above the last used one are included: a
    // single cell in row index 9 gives 10.
    return s.lastRow + 1;
}

// The value a SUM shows until the reader computes it again: numbers and other sums in the range.
double XlsWriter::sumOf(const Sheet& s, const Range& r, int depth) const {
    if (depth > 64) return 0;   // sums of sums this deep are a cycle
    double total = 0;
    // The range may reach below the rows that exist, so the list's size ends the loop as well.
    for (int row = std::max(r.firstRow, 0); row <= r.lastRow && size_t(row) < s.rows.size(); ++row) {
        for (const Cell& c : s.rows[size_t(row)]) {
            if (c.col < r.firstCol || c.col > r.lastCol) continue;
            // Dates count, being stored as numbers; texts and booleans do not. A nested sum is
            // worked out again from its own range: over 10, 20 and a cell summing those two, the
            // total is 10 + 20 + 30 = 60.
            if (c.kind == Kind::Number) total += c.number;
            else if (c.kind == Kind::Sum) total += sumOf(s, s.sums[c.index], depth + 1);
        }
    }
    return total;
}

namespace {
// The opening record of a part of the stream. The kind tells them apart: globals passes 0x0005 and
// sheetHead 0x0010.
QByteArray bofData(uint16_t kind) {
    Bytes b;
    b.u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(6);
    return b.data;
}
QByteArray u16Data(unsigned v) {
    Bytes b;
    b.u16(v);
    return b.data;
}
} // namespace

// How many cells hold shared strings, and the most bytes the cell records can take (a FORMULA
// record is the longest).
XlsWriter::CellTotals XlsWriter::cellTotals() const {
    CellTotals t;
    for (const Sheet& s : m_sheets)
        for (const auto& cells : s.rows)
            for (const Cell& c : cells) {
                // Counting at writing time gives the right figure even where put has replaced a
                // text cell with something else.
                t.textCells += c.kind == Kind::Text;
                // Apart from formulas the longest record is NUMBER, with 4 header and 14 body
                // bytes; a formula takes 4 + 22 + 13 = 39. A MULRK of n cells takes 10 + 6n bytes,
                // below 18n. sheetCells writes without checking bounds, so a longer record there
                // needs a higher figure here.
                t.cellBytes += c.kind == Kind::Sum ? 4 + 22 + kSumTokenBytes : 18;
            }
    return t;
}

// The workbook's globals, up to their EOF; `sheetOffsetAt` gets where each BOUNDSHEET's offset
// field lies in them.
QByteArray XlsWriter::globals(uint32_t textCells, std::vector<int>& sheetOffsetAt) const {
    QByteArray g;
    record(g, 0x0809, bofData(0x0005));
    record(g, 0x00E1, u16Data(1200));      // INTERFACEHDR: UTF-16 code page
    record(g, 0x00C1, u16Data(0));         // MMS
    record(g, 0x00E2);                     // INTERFACEEND
    record(g, 0x0042, u16Data(1200));      // CODEPAGE
    record(g, 0x0161, u16Data(0));         // DSF
    {
        Bytes tabs;
        for (int i = 0; i < sheetCount(); ++i) tabs.u16(unsigned(i + 1));
        record(g, 0x013D, tabs.data);      // TABID
    }
    {
        Bytes w;
        w.u16(0).u16(0).u16(0x3000).u16(0x1E00).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258);
        record(g, 0x003D, w.data);         // WINDOW1
    }
    record(g, 0x0040, u16Data(0));         // BACKUP
    record(g, 0x008D, u16Data(0));         // HIDEOBJ
    record(g, 0x0022, u16Data(0));         // DATEMODE: dates count from 1900
    record(g, 0x000E, u16Data(1));         // PRECISION: as shown
    record(g, 0x00DA, u16Data(0));         // BOOKBOOL
    // Fonts are numbered by their order, so four regular ones must come before the bold one for it
    // to get the number in kBoldFont. Cells that are not bold use font 0.
    for (int i = 0; i < 4; ++i) record(g, 0x0031, font(false));
    record(g, 0x0031, font(true));         // number 5
    for (int i = 0; i < m_formats.size(); ++i) {
        Bytes f;
        f.u16(unsigned(kFirstCustomFormat + i)).raw(longString(m_formats[i]));
        record(g, 0x041E, f.data);
    }
    record(g, 0x00E0, xf(0, 0, 0xFFF5, 0x00));
    for (int i = 1; i < 15; ++i) record(g, 0x00E0, xf(0, 0, 0xFFF5, 0xF4));
    record(g, 0x00E0, xf(0, 0, 0x0001, 0x00));
    for (const auto& [format, bold] : m_xfs) record(g, 0x00E0, xf(bold ? kBoldFont : 0, format, 0x0001, 0x0C));
    {
        Bytes st;
        st.u16(0x8000).u8(0).u8(0xFF);
        record(g, 0x0293, st.data);        // STYLE: "Normal"
    }
    for (const Sheet& s : m_sheets) {
        // The offset is the first field of the record's body, right after the four header bytes.
        // The sheets' positions are not known yet, so a zero is written and workbookStream fills
        // it in. The globals open the stream, which makes positions in g positions in the stream
        // as well.
        sheetOffsetAt.push_back(int(g.size()) + 4);
        Bytes b;
        b.u32(0).u8(0).u8(0).raw(shortString(s.name));
        record(g, 0x0085, b.data);
    }
    g.append(sharedStrings(m_strings, textCells, int(g.size())));
    record(g, 0x000A);                     // EOF
    return g;
}

// A sheet's records before its cells: calculation settings, column widths, dimensions.
void XlsWriter::sheetHead(QByteArray& out, const Sheet& s) const {
    record(out, 0x0809, bofData(0x0010));
    record(out, 0x000D, u16Data(1));       // CALCMODE: automatic
    record(out, 0x000C, u16Data(100));     // CALCCOUNT
    record(out, 0x000F, u16Data(1));       // REFMODE: A1
    record(out, 0x0011, u16Data(0));       // ITERATION
    record(out, 0x005F, u16Data(1));       // SAVERECALC
    {
        Bytes h;
        h.u16(0).u16(255);
        record(out, 0x0225, h.data);       // DEFAULTROWHEIGHT
    }
    record(out, 0x0055, u16Data(8));       // DEFCOLWIDTH
    for (const auto& [col, width] : s.widths) {
        Bytes c;
        // One record for each column with a width of its own: the same column stands as first and
        // last. The format given is the default cell format.
        c.u16(unsigned(col)).u16(unsigned(col)).u16(width).u16(kFirstCellXf - 1).u16(0).u16(0);
        record(out, 0x007D, c.data);       // COLINFO
    }
    // Rows are sorted by column, so the last cell of each gives its furthest column.
    int lastCol = -1;
    for (const auto& cells : s.rows)
        if (!cells.empty()) lastCol = std::max(lastCol, int(cells.back().col));
    Bytes d;
    const bool empty = s.lastRow < 0 || lastCol < 0;
    // The end row and end column are one past the last used: cells in rows 2 to 9 are written as 2
    // and 10. A sheet without cells has zeros throughout.
    d.u32(empty ? 0 : uint32_t(s.firstRow)).u32(empty ? 0 : uint32_t(s.lastRow + 1))
     .u16(0).u16(empty ? 0 : unsigned(lastCol + 1)).u16(0);
    record(out, 0x0200, d.data);           // DIMENSIONS
}

// The sheet's cell records written from `p` on; gives where they end. The room for them was
// reserved for the longest records (cellTotals).
char* XlsWriter::sheetCells(const Sheet& s, char* p) const {
    // These helpers write at p and move it on, with no check against the end of the buffer.
    auto put16 = [&p](unsigned v) { qToLittleEndian<uint16_t>(uint16_t(v), p); p += 2; };
    auto put32 = [&p](uint32_t v) { qToLittleEndian<uint32_t>(v, p); p += 4; };
    auto put64 = [&p](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian<uint64_t>(bits, p);
        p += 8;
    };
    for (int row = std::max(s.firstRow, 0); row <= s.lastRow; ++row) {
        const std::vector<Cell>& cells = s.rows[size_t(row)];
        for (size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            uint32_t rk;
            if (c.kind == Kind::Number && rkOf(c.number, &rk)) {
                // Numbers in adjacent columns that all fit RK share one MULRK record.
                size_t j = i + 1;
                uint32_t next;
                // Looks ahead for as long as the cells are numbers in consecutive columns that fit
                // RK and the record stays within its longest body. A gap, another kind of cell or
                // a number that does not fit ends the run.
                while (j < cells.size() && cells[j].kind == Kind::Number && cells[j].col == cells[j - 1].col + 1 &&
                       rkOf(cells[j].number, &next) && 6 + 6 * (j - i + 1) <= size_t(kMaxRecordData))
                    ++j;
                if (j - i == 1) {
                    put16(0x027E); put16(10);                        // RK
                    put16(unsigned(row)); put16(c.col); put16(c.xf); put32(rk);
                    continue;
                }
                // The body has 6 bytes for row, first and last column, and 6 for each cell's
                // format and RK value. Three numbers side by side make 6 + 18 = 24 bytes instead
                // of three separate RK records.
                put16(0x00BD); put16(unsigned(6 + 6 * (j - i)));   // MULRK
                put16(unsigned(row)); put16(c.col);
                for (size_t k = i; k < j; ++k) {
                    rkOf(cells[k].number, &rk);
                    put16(cells[k].xf); put32(rk);
                }
                put16(cells[j - 1].col);
                // The loop's own increment then moves on to the first cell after the run.
                i = j - 1;
                continue;
            }
            // Numbers only get here when rkOf could not hold them exactly. The length written with
            // each type must match what follows: 6 bytes for row, column and format, plus 8 for a
            // number, 4 for a string index, 2 for a boolean and 16 with the tokens for a formula.
            switch (c.kind) {
            case Kind::Number: put16(0x0203); put16(14); break;     // NUMBER
            case Kind::Text: put16(0x00FD); put16(10); break;       // LABELSST
            case Kind::Boolean: put16(0x0205); put16(8); break;     // BOOLERR
            case Kind::Sum: put16(0x0006); put16(22 + kSumTokenBytes); break;   // FORMULA
            case Kind::Blank: put16(0x0201); put16(6); break;       // BLANK
            }
            put16(unsigned(row)); put16(c.col); put16(c.xf);
            switch (c.kind) {
            case Kind::Number: put64(c.number); break;
            case Kind::Text: put32(c.index); break;
            case Kind::Boolean: *p++ = char(c.number != 0); *p++ = 0; break;
            case Kind::Sum: {
                const Range& r = s.sums[c.index];
                const QByteArray tokens = sumFormula(r.firstRow, r.firstCol, r.lastRow, r.lastCol);
                // The computed sum goes in as the cell's stored result, so the file has a value to
                // show even before the formula is calculated.
                put64(sumOf(s, r, 0)); put16(0x0003); put32(0); put16(unsigned(tokens.size()));
                std::memcpy(p, tokens.constData(), size_t(tokens.size()));
                p += tokens.size();
                break;
            }
            case Kind::Blank: break;
            }
        }
    }
    return p;
}

// A sheet's records after its cells: the window settings and EOF.
void XlsWriter::sheetTail(QByteArray& out, const Sheet& s, bool first) const {
    Bytes win;
    // Shown: formulas' values, gridlines (0x02), headings, zeros, outline symbols; the first
    // sheet selected and active.
    const unsigned flags = (first ? 0x06B6u : 0x00B6u) & (s.gridlines ? 0xFFFFu : ~0x0002u);
    win.u16(flags).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0);
    record(out, 0x023E, win.data);         // WINDOW2
    record(out, 0x000A);
}

// Builds the globals first, since the sheets refer to their format and string numbers, and then
// appends the sheets in the order they were added.
QByteArray XlsWriter::workbookStream() const {
    const CellTotals totals = cellTotals();
    std::vector<int> sheetOffsetAt;
    QByteArray w = globals(totals.textCells, sheetOffsetAt);
    w.reserve(w.size() + totals.cellBytes + qsizetype(m_sheets.size()) * 8192);
    for (size_t si = 0; si < m_sheets.size(); ++si) {
        const Sheet& s = m_sheets[si];
        // The stream's length at this moment is where the sheet's first record will start, so it
        // has to be filled in before sheetHead appends anything.
        qToLittleEndian<uint32_t>(uint32_t(w.size()), w.data() + sheetOffsetAt[si]);
        sheetHead(w, s);
        // The cells go straight into the stream's buffer.
        const qsizetype start = w.size();
        // The total covers the cells of all sheets, so it is ample for any one of them. The
        // pointer is taken after the resize, which may move the buffer, and stays good because
        // sheetCells does not change the array's size.
        w.resize(start + totals.cellBytes);
        const char* end = sheetCells(s, w.data() + start);
        // Cuts off the room the cells did not need, so that the tail follows directly after the
        // last cell record.
        w.resize(end - w.constData());
        sheetTail(w, s, si == 0);
    }
    return w;
}

QByteArray XlsWriter::toBytes() const {
    const QByteArray stream = workbookStream();
    const CompoundParts parts = compoundFile(stream);
    // The order is fixed: the sector numbers in the header and tables count on the padded stream
    // coming right after the header.
    return parts.header + stream + parts.padding + parts.trailer;
}

void XlsWriter::save(const QString& path) const {
    const QByteArray stream = workbookStream();
    const CompoundParts parts = compoundFile(stream);
    VBA::AtomicFile file(path);
    bool ok = file.open();
    // The parts are written one by one, without first joining them into a second copy of the
    // workbook. A failed or short write stops the ones after it, and commit is only reached when
    // all four went out in full.
    for (const QByteArray* part : {&parts.header, &stream, &parts.padding, &parts.trailer})
        ok = ok && file.device()->write(*part) == part->size();
    if (!ok || !file.commit())
        VBA::Raise(75, kSource, QStringLiteral("Não foi possível escrever o ficheiro \"%1\".").arg(path));
}

} // namespace Export
