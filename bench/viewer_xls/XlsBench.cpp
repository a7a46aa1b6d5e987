// The .xls writer against the plainest export of the same cells: a CSV writer that formats each
// value once straight into one buffer (UTF-8 text, shortest round-trip numbers, dd-mm-yyyy dates)
// and writes it as the suite writes every file (AtomicFile: write, sync, rename). 65,000 rows of
// 10 columns (text, numbers, a date and a Boolean), a bold heading row; both end with a complete
// file on disk. Min and median of each side and the ratio of the medians are printed at the end.
#include "AtomicFile.h"
#include "BenchCompare.h"
#include "XlsWriter.h"
#include <charconv>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kRows = 65000;
constexpr int kCols = 10;

// The fields stand in column order: three texts fill columns 0 to 2, values fills 3 to 7, date is
// 8 and active is 9. Both writers and kHeadings rely on this order, and kCols must match it.
struct Row {
    QString code, name, unit;
    double values[5];
    VBA::Date date;
    bool active;
};

// Builds the rows on the first call and hands out the same vector afterwards. The cells depend
// only on the row index, so both writers get identical input on each run.
const std::vector<Row>& data() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        r.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            Row row;
            row.code = QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
            // The quotation marks make csvText take its quoting path on each row; the comma does
            // not, since the separator is a semicolon.
            row.name = QStringLiteral("Tinta %1 \"Açores\", lote %2").arg(i % 997).arg(i);
            row.unit = i % 2 ? QStringLiteral("Litros") : QStringLiteral("Quilos");
            // The remainder is taken in integers before the division, so values run from 0 to
            // 100.06 with at most two decimals: row 1, v 2 gives 33 % 10007 / 100.0 = 0.33.
            for (int v = 0; v < 5; ++v) row.values[v] = (i * 7 + v * 13) % 10007 / 100.0;
            // Serials run from 45000 (15-03-2023) to 48649, whole days with four-digit years, as
            // csvDate needs.
            row.date = VBA::Date{45000.0 + i % 3650};
            row.active = i % 3 != 0;
            r.push_back(row);
        }
        return r;
    }();
    return rows;
}

const QStringList kHeadings{"Código", "Nome", "Unidade", "Gramas", "Ml", "Acumulado", "Percentagem", "Valor", "Data", "Activo"};

void writeXls(const QString& path) {
    Export::XlsWriter w;
    const Export::CellStyle bold{{}, true}, money{QStringLiteral("#,##0.00"), false};
    for (int c = 0; c < kCols; ++c) w.setText(0, c, kHeadings[c], bold);
    // Row 0 holds the headings, so the last data row has index 65000, still below the 65,536 rows
    // an .xls sheet can hold.
    int r = 1;
    for (const Row& row : data()) {
        w.setText(r, 0, row.code);
        w.setText(r, 1, row.name);
        w.setText(r, 2, row.unit);
        for (int v = 0; v < 5; ++v) w.setNumber(r, 3 + v, row.values[v], money);
        w.setDate(r, 8, row.date);
        w.setBoolean(r, 9, row.active);
        ++r;
    }
    w.save(path);
}

// A text field: UTF-8, quoted when it holds the separator, a quote or a line break.
void csvText(QByteArray& out, const QString& s) {
    bool quote = false;
    for (QChar c : s)
        if (c == u';' || c == u'"' || c == u'\n') { quote = true; break; }
    if (quote) out += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* end = p + s.size();
    for (; p < end; ++p) {
        char32_t u = *p;
        if (u < 0x80) {
            // A quotation mark inside a quoted field is doubled: Tinta 0 "Açores" is written as
            // "Tinta 0 ""Açores""".
            if (u == u'"' && quote) out += '"';
            out += char(u);
            continue;
        }
        // Joins a surrogate pair into one code point and steps p over its second half: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The test on p + 1 keeps a high surrogate at
        // the very end from reading past the string.
        if (u >= 0xD800 && u < 0xDC00 && p + 1 < end) u = 0x10000 + ((u - 0xD800) << 10) + (*++p - 0xDC00);
        char b[4];
        int n;
        // Lead byte first, then six bits per following byte: ç (0xE7) becomes C3 A7.
        if (u < 0x800) { b[0] = char(0xC0 | (u >> 6)); b[1] = char(0x80 | (u & 0x3F)); n = 2; }
        else if (u < 0x10000) { b[0] = char(0xE0 | (u >> 12)); b[1] = char(0x80 | ((u >> 6) & 0x3F)); b[2] = char(0x80 | (u & 0x3F)); n = 3; }
        else { b[0] = char(0xF0 | (u >> 18)); b[1] = char(0x80 | ((u >> 12) & 0x3F)); b[2] = char(0x80 | ((u >> 6) & 0x3F)); b[3] = char(0x80 | (u & 0x3F)); n = 4; }
        out.append(b, n);
    }
    if (quote) out += '"';
}

void csvNumber(QByteArray& out, double v) {
    char b[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // with a point whatever the locale. That never exceeds 24 characters, so 32 bytes suffice and
    // the error code needs no look.
    const auto r = std::to_chars(b, b + sizeof b, v);
    out.append(b, int(r.ptr - b));
}

void csvDate(QByteArray& out, VBA::Date d) {
    int y, m, day;
    // Serial 0 is 30-12-1899; the cast drops any time of day.
    QDate(1899, 12, 30).addDays(qint64(d.serial)).getDate(&y, &m, &day);
    // Exactly ten characters with no terminator, hence the explicit length in append. The year
    // digits hold for years 0 to 9999.
    const char b[10] = {char('0' + day / 10), char('0' + day % 10), '-', char('0' + m / 10), char('0' + m % 10), '-',
                        char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10)};
    out.append(b, 10);
}

void writeCsv(const QString& path) {
    QByteArray out;
    // Room for 96 bytes a row spares repeated regrowth while the rows are added; longer output
    // would only cost a reallocation.
    out.reserve(kRows * 96);
    for (int c = 0; c < kCols; ++c) {
        if (c) out += ';';
        csvText(out, kHeadings[c]);
    }
    out += "\r\n";
    for (const Row& row : data()) {
        csvText(out, row.code);
        out += ';';
        csvText(out, row.name);
        out += ';';
        csvText(out, row.unit);
        for (double v : row.values) {
            out += ';';
            csvNumber(out, v);
        }
        out += ';';
        csvDate(out, row.date);
        out += row.active ? ";1\r\n" : ";0\r\n";
    }
    // Stops the program, so that a failed write is never timed as a quick one.
    if (!VBA::writeFileAtomically(path, out)) std::abort();
}

void BM_Xls(benchmark::State& state) {
    QTemporaryDir dir;
    // Builds the rows before the timed loop; otherwise the first iteration would also pay for
    // making them.
    data();
    for (auto _ : state) writeXls(dir.filePath(QStringLiteral("lista.xls")));
    // Counts data cells, 650,000 per iteration; the heading row is left out.
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_Xls)->Apply([](auto* b) { BenchCompare::compared(b, 7); });

void BM_Csv(benchmark::State& state) {
    QTemporaryDir dir;
    data();
    for (auto _ : state) writeCsv(dir.filePath(QStringLiteral("lista.csv")));
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_Csv)->Apply([](auto* b) { BenchCompare::compared(b, 7); });

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter({{"BM_Xls", "BM_Csv", 1.5, ".xls 65k x 10 / CSV"}},
                                    "a CSV writer formatting each value once into one buffer (UTF-8 text, "
                                    "std::to_chars numbers, dd-mm-yyyy dates), written through AtomicFile as the .xls is");
    // The result is kept until the end, because the two files written next only serve to print
    // their sizes and are not measured.
    const int rc = BenchCompare::runAll(reporter);
    QTemporaryDir dir;
    writeXls(dir.filePath(QStringLiteral("a.xls")));
    writeCsv(dir.filePath(QStringLiteral("a.csv")));
    std::printf("file sizes: .xls %lld bytes, .csv %lld bytes\n", QFileInfo(dir.filePath(QStringLiteral("a.xls"))).size(),
                QFileInfo(dir.filePath(QStringLiteral("a.csv"))).size());
    return rc;
}
