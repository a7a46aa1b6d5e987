/*
 * Writes workbooks and checks them from outside: most tests save to a temporary folder, have a
 * Python script read the file with xlrd, and compare the JSON it prints with what was put in. That
 * way the file is judged by an independent reader and not by the writer's own idea of the format.
 * Other tests go to the format's limits, where calls must raise an error at once, or to saves that
 * fail and must leave the old file alone. Cells go to the current sheet, and rows and columns
 * count from 0 on both sides.
 */
#include "XlsWriter.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Export::CellStyle;
using Export::XlsWriter;

namespace {

// Reads a workbook back with xlrd: per sheet its cells (type and value), the bold flag of each
// cell's font, column widths, and the text of every formula.
const char* kReader = R"PY(
import json, struct, sys, xlrd
from xlrd.compdoc import CompDoc
from xlrd.formula import decompile_formula, FMLA_TYPE_CELL
path = sys.argv[1]
book = xlrd.open_workbook(path, formatting_info=True)
out = {"sheets": []}
for sh in book.sheets():
    cells, bold = [], []
    for r in range(sh.nrows):
        row, brow = [], []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            v = cell.value
            if cell.ctype == xlrd.XL_CELL_DATE:
                v = list(xlrd.xldate_as_tuple(v, book.datemode))
            row.append([cell.ctype, v])
            font = book.font_list[book.xf_list[cell.xf_index].font_index]
            brow.append(bool(font.bold) and font.weight == 700)
        cells.append(row)
        bold.append(brow)
    widths = {str(c): info.width for c, info in sh.colinfo_map.items()}
    out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
                          "cells": cells, "bold": bold, "widths": widths, "grid": bool(sh.show_grid_lines)})
stream = CompDoc(open(path, "rb").read()).get_named_stream("Workbook")
formulas, sheet, pos = {}, -1, 0
while pos + 4 <= len(stream):
    rtype, size = struct.unpack("<HH", stream[pos:pos + 4])
    body = stream[pos + 4:pos + 4 + size]
    if rtype == 0x0809 and struct.unpack("<H", body[2:4])[0] == 0x10:
        sheet += 1
    if rtype == 0x0006:
        row, col = struct.unpack("<HH", body[:4])
        cce = struct.unpack("<H", body[20:22])[0]
        text = decompile_formula(book, body[22:22 + cce], cce, FMLA_TYPE_CELL, row, col)
        formulas["%d:%d:%d" % (sheet, row, col)] = text
    pos += 4 + size
out["formulas"] = formulas
print(json.dumps(out))
)PY";

// Writes the script to a temporary folder, runs it on the workbook and parses its output. If the
// script fails, the result is an empty object, so callers see missing sheets after the failure
// reported here. EXPECT is used because gtest's ASSERT macros cannot leave a function that returns
// a value.
QJsonObject readBack(const QString& path) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("read_xls.py"));
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kReader);
    // Closing flushes the script to disk; the Python process could otherwise find it empty or cut
    // short.
    f.close();
    int code = -1;
    const QString out = TestSupport::runProgram(TestSupport::python(), {script, path}, &code);
    EXPECT_EQ(code, 0) << "xlrd could not read " << path.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// The result is a pair: [0] is the cell type as in XlType, [1] the value. For a date the value is
// itself a list of year, month, day, hour, minute and second.
QJsonArray cell(const QJsonObject& sheet, int r, int c) { return sheet["cells"].toArray()[r].toArray()[c].toArray(); }

// The numbers are xlrd's own cell type codes, so they must not be renumbered.
enum XlType { XlEmpty = 0, XlText = 1, XlNumber = 2, XlDate = 3, XlBoolean = 4 };

TEST(XlsWriter, CellsTypesFormulasAndWidths) {
    XlsWriter w(QStringLiteral("Lista"));
    const QStringList headings{"Código", "Descrição €", "Preço", "Data", "Activo", "日本語"};
    // An empty format with bold set: bold must work without a number format.
    for (int c = 0; c < headings.size(); ++c) w.setText(0, c, headings[c], CellStyle{{}, true});
    struct Row { const char* code; QString name; double price; VBA::Date date; bool active; };
    const Row rows[] = {
        {"A1", QStringLiteral("Branco Neve"), 12.5, VBA::DateSerial(2024, 2, 29), true},
        {"B2", QStringLiteral("Azul & <Céu>"), 0.1, VBA::DateSerial(1999, 12, 31), false},
        {"C3", QStringLiteral("Linha\r\nnova"), -3, VBA::DateSerial(2031, 1, 1), true},
    };
    int r = 1;
    for (const Row& row : rows) {
        w.setText(r, 0, QString::fromUtf8(row.code));
        w.setText(r, 1, row.name);
        // The same format is used again below with bold type, so the two must end up as different
        // cell formats.
        w.setNumber(r, 2, row.price, CellStyle{QStringLiteral("#,##0.00"), false});
        // No style is given, so the default date format applies. xlrd tells a date from a number
        // by that format alone, which is what the XlDate check below depends on.
        w.setDate(r, 3, row.date);
        w.setBoolean(r, 4, row.active);
        ++r;
    }
    w.setValue(r, 0, VBA::Variant(QStringLiteral("Total")), CellStyle{{}, true});
    // r is 4 here. Rows 1 to 3 of column 2 become C2:C4 in the formula, as Excel counts rows from
    // 1. The sum is 12.5 + 0.1 - 3 = 9.6.
    w.setSum(r, 2, 1, 2, 3, 2, CellStyle{QStringLiteral("#,##0.00"), true});
    w.setValue(r, 3, VBA::Variant::Null());
    // Currency has four decimals, and all of them must survive the change to a floating-point
    // number.
    w.setValue(r, 5, VBA::Variant(VBA::Currency::fromInvariant(QStringLiteral("1234.5678"))));
    w.setColumnWidth(1, 30);
    w.setColumnWidth(5, 12.5);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lista.xls"));
    w.save(path);
    const QJsonObject book = readBack(path);
    ASSERT_EQ(book["sheets"].toArray().size(), 1);
    const QJsonObject s = book["sheets"].toArray()[0].toObject();
    EXPECT_EQ(s["name"].toString(), QStringLiteral("Lista"));
    EXPECT_EQ(s["nrows"].toInt(), 5);
    EXPECT_EQ(s["ncols"].toInt(), 6);
    for (int c = 0; c < headings.size(); ++c) {
        EXPECT_EQ(cell(s, 0, c)[0].toInt(), XlText);
        EXPECT_EQ(cell(s, 0, c)[1].toString(), headings[c]);
        EXPECT_TRUE(s["bold"].toArray()[0].toArray()[c].toBool()) << c;
        // Row 1 is checked next to the headings to show that bold does not spread to plain cells.
        EXPECT_FALSE(s["bold"].toArray()[1].toArray()[c].toBool()) << c;
    }
    EXPECT_EQ(cell(s, 2, 1)[1].toString(), QStringLiteral("Azul & <Céu>"));
    EXPECT_EQ(cell(s, 3, 1)[1].toString(), QStringLiteral("Linha\r\nnova"));
    EXPECT_EQ(cell(s, 1, 2)[0].toInt(), XlNumber);
    EXPECT_DOUBLE_EQ(cell(s, 2, 2)[1].toDouble(), 0.1);
    EXPECT_EQ(cell(s, 1, 3)[0].toInt(), XlDate);
    // A leap day, with the time part zero, as the date carries none.
    EXPECT_EQ(cell(s, 1, 3)[1].toArray(), (QJsonArray{2024, 2, 29, 0, 0, 0}));
    EXPECT_EQ(cell(s, 2, 3)[1].toArray(), (QJsonArray{1999, 12, 31, 0, 0, 0}));
    EXPECT_EQ(cell(s, 1, 4)[0].toInt(), XlBoolean);
    EXPECT_EQ(cell(s, 1, 4)[1].toInt(), 1);
    EXPECT_EQ(cell(s, 2, 4)[1].toInt(), 0);
    // The total: a SUM formula whose stored value is the sum, in bold.
    EXPECT_EQ(book["formulas"].toObject()["0:4:2"].toString(), QStringLiteral("SUM(C2:C4)"));
    EXPECT_EQ(cell(s, 4, 2)[0].toInt(), XlNumber);
    // The reader does not calculate: it returns the result stored with the formula, so the writer
    // must have added up the range itself.
    EXPECT_DOUBLE_EQ(cell(s, 4, 2)[1].toDouble(), 9.6);
    EXPECT_TRUE(s["bold"].toArray()[4].toArray()[2].toBool());
    EXPECT_EQ(cell(s, 4, 3)[0].toInt(), XlEmpty);   // Null leaves the cell blank
    EXPECT_DOUBLE_EQ(cell(s, 4, 5)[1].toDouble(), 1234.5678);
    EXPECT_EQ(s["widths"].toObject()["1"].toInt(), 30 * 256);
    // Widths are stored in 1/256 of a character: 12.5 x 256 = 3200.
    EXPECT_EQ(s["widths"].toObject()["5"].toInt(), 3200);
}

TEST(XlsWriter, SeveralSheetsAndSumsOfSums) {
    XlsWriter w(QStringLiteral("Resumo"));
    // Adding a sheet makes it the current one, so the gridline setting and the numbers below go to
    // this sheet and not to "Resumo".
    const int detail = w.addSheet(QStringLiteral("Detalhe çã"));
    w.setShowGridlines(false);
    for (int r = 0; r < 4; ++r) w.setNumber(r, 0, r + 1);       // 1..4
    w.setSum(4, 0, 0, 0, 1, 0);                                   // 3
    // The range takes in row 4, itself a sum, so its result has to be worked out first.
    w.setSum(5, 0, 2, 0, 4, 0);                                   // 3 + 4 + 3 = 10
    // Back to the first sheet, whose gridlines must still be on: the setting is kept per sheet.
    w.setCurrentSheet(0);
    w.setText(0, 0, QStringLiteral("só texto"));
    EXPECT_EQ(w.sheetCount(), 2);
    EXPECT_EQ(detail, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("duas.xls"));
    w.save(path);
    const QJsonObject book = readBack(path);
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject()["name"].toString(), QStringLiteral("Resumo"));
    EXPECT_EQ(cell(sheets[0].toObject(), 0, 0)[1].toString(), QStringLiteral("só texto"));
    const QJsonObject d = sheets[1].toObject();
    EXPECT_EQ(d["name"].toString(), QStringLiteral("Detalhe çã"));
    EXPECT_TRUE(sheets[0].toObject()["grid"].toBool());
    EXPECT_FALSE(d["grid"].toBool());
    EXPECT_DOUBLE_EQ(cell(d, 4, 0)[1].toDouble(), 3);
    EXPECT_DOUBLE_EQ(cell(d, 5, 0)[1].toDouble(), 10);
    // The key is sheet, row and column, each from 0. Rows 2 to 4 of column 0 read as A3:A5.
    EXPECT_EQ(book["formulas"].toObject()["1:5:0"].toString(), QStringLiteral("SUM(A3:A5)"));
}

TEST(XlsWriter, ManyAndLongTextsSurviveRecordBoundaries) {
    XlsWriter w;
    QStringList texts;
    for (int i = 0; i < 3000; ++i) {
        // Alternating one-byte and two-byte texts of varying length, so that the string
        // table breaks inside both kinds.
        QString t = QStringLiteral("%1-%2").arg(i).arg(QString(i % 37, QChar(i % 2 ? u'é' : u'x')));
        // The euro sign lies beyond U+00FF, so every fifth text cannot be stored with one byte per
        // character.
        if (i % 5 == 0) t += QChar(0x20AC);   // €
        texts << t;
    }
    // 20,000 characters are far more than the 8224 bytes a BIFF8 record can hold, so each long
    // text must run on over several records. The empty and the short text after them show that the
    // reader is still in step.
    texts << QString(20000, QChar(0x4E2D)) << QString(20000, QChar('z')) << QString() << QStringLiteral("x");
    for (int i = 0; i < texts.size(); ++i) w.setText(i, 0, texts[i]);
    w.setText(0, 1, texts[7]);   // the same text twice is stored once
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("textos.xls"));
    w.save(path);
    const QJsonObject s = readBack(path)["sheets"].toArray()[0].toObject();
    ASSERT_EQ(s["nrows"].toInt(), texts.size());
    // Mismatches are counted, so a broken string table gives one failure and not thousands.
    int wrong = 0;
    for (int i = 0; i < texts.size(); ++i)
        if (cell(s, i, 0)[1].toString() != texts[i]) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cell(s, 0, 1)[1].toString(), texts[7]);
}

TEST(XlsWriter, AFullSheetNeedsTheExtendedAllocationTable) {
    // 65,536 rows of 7 numbers that need all their 8 bytes (no compact form): a stream over
    // 7 MB, whose allocation table no longer fits the file header alone.
    XlsWriter w;
    // The value tells its place: row 65535, column 6 holds 655356 and a third, so a cell read from
    // the wrong spot would show.
    for (int r = 0; r < XlsWriter::MaxRows; ++r)
        for (int c = 0; c < 7; ++c) w.setNumber(r, c, r * 10 + c + 1.0 / 3);
    EXPECT_EQ(w.rowCount(), 65536);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cheia.xls"));
    w.save(path);
    // With 512-byte sectors a compound file's header lists 109 allocation sectors of 128 entries
    // each, enough for 109 x 128 x 512 = 7,143,424 bytes. 7 x 1024 x 1024 is 7,340,032, so a
    // larger file needs the extended table.
    EXPECT_GT(QFileInfo(path).size(), 7 * 1024 * 1024);
    const QJsonObject s = readBack(path)["sheets"].toArray()[0].toObject();
    EXPECT_EQ(s["nrows"].toInt(), 65536);
    EXPECT_DOUBLE_EQ(cell(s, 65535, 6)[1].toDouble(), 655356 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(cell(s, 40000, 3)[1].toDouble(), 400003 + 1.0 / 3);
}

TEST(XlsWriter, NumbersInEveryStoredFormReadBackExactly) {
    // Whole numbers of 30 bits, hundredths, doubles whose low bits are zero, and the rest; in
    // runs of neighbouring cells (one record for the run), alone, and between texts.
    const double values[] = {0, 1, -1, 536870911, -536870912, 536870912, 12.34, -0.01, 0.5, 1.0 / 3,
                             1e300, -2.5e-300, 45000, 123456789.12, 0.1, 5e-324};
    // 536870911 and -536870912 are the ends of the signed 30-bit range, and 536870912 is one past
    // it. 12.34 fits as 1234 hundredths, whereas 123456789.12 would need more than 30 bits that
    // way. 5e-324 is the smallest positive double.
    XlsWriter w;
    const int n = int(std::size(values));
    for (int c = 0; c < n; ++c) {
        // Row 0 holds all the values side by side, so whole numbers, hundredths and full doubles
        // follow one another within a run.
        w.setNumber(0, c, values[c]);
        // The text in column 1 leaves this number without a numeric neighbour. Columns 2 and 3
        // touch but have different formats.
        w.setNumber(1 + c, 0, values[c]);
        w.setText(1 + c, 1, QStringLiteral("x"));
        w.setNumber(1 + c, 2, values[c], CellStyle{QStringLiteral("0.00"), false});
        // Shifted by one value, wrapping from the last to the first, so that neighbours often need
        // different stored forms.
        w.setNumber(1 + c, 3, values[(c + 1) % n]);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numeros.xls"));
    w.save(path);
    const QJsonObject s = readBack(path)["sheets"].toArray()[0].toObject();
    for (int c = 0; c < n; ++c) {
        SCOPED_TRACE(values[c]);
        // Exact equality, not EXPECT_DOUBLE_EQ: Python prints doubles so that they read back to
        // the same value, so any difference comes from the workbook.
        EXPECT_EQ(cell(s, 0, c)[1].toDouble(), values[c]);
        EXPECT_EQ(cell(s, 1 + c, 0)[1].toDouble(), values[c]);
        EXPECT_EQ(cell(s, 1 + c, 1)[1].toString(), QStringLiteral("x"));
        EXPECT_EQ(cell(s, 1 + c, 2)[1].toDouble(), values[c]);
        EXPECT_EQ(cell(s, 1 + c, 3)[1].toDouble(), values[(c + 1) % n]);
    }
}

TEST(XlsWriter, RefusesWhatTheFormatCannotHold) {
    XlsWriter w;
    // MaxRows is a count; the last valid row is 65535. The same goes for the columns below.
    EXPECT_VB_ERROR(w.setNumber(XlsWriter::MaxRows, 0, 1), 5);
    EXPECT_VB_ERROR(w.setText(0, XlsWriter::MaxColumns, QStringLiteral("x")), 5);
    EXPECT_VB_ERROR(w.setText(-1, 0, QStringLiteral("x")), 5);
    EXPECT_VB_ERROR(w.setText(0, 0, QString(XlsWriter::MaxTextLength + 1, 'a')), 5);
    // Not a number has no stored form; it raises error 6, not the 5 used for cells out of range.
    EXPECT_VB_ERROR(w.setNumber(0, 0, std::nan("")), 6);
    EXPECT_VB_ERROR(w.setSum(3, 0, 0, 0, 5, 0), 5);   // would include itself
    // An empty name, four with forbidden characters and one of 42 characters, where 31 are
    // allowed.
    for (const char* bad : {"", "a:b", "x/y", "[1]", "?", "um nome com mais de trinta e um caracteres"})
        EXPECT_VB_ERROR(w.addSheet(QString::fromUtf8(bad)), 5);
    EXPECT_VB_ERROR(w.addSheet(QStringLiteral("FOLHA1")), 5);   // the first sheet's name, other letter case
    // Index 1 would exist if one of the refused names had still added its sheet.
    EXPECT_VB_ERROR(w.setCurrentSheet(1), 9);
    // Exactly the longest text allowed; the test fails if this raises.
    w.setText(0, 0, QString(XlsWriter::MaxTextLength, 'a'));
}

TEST(XlsWriter, ATooLargeTableLeavesTheOldFileAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("antigo.xls"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // Each call uses a new writer, with the heading in row 0 and the numbers from row 1 on. With
    // 65,536 numbers the last falls on row 65536, so setNumber raises the error and save is not
    // reached.
    auto exportRows = [&](int rows) {
        XlsWriter w;
        w.setText(0, 0, QStringLiteral("Cabeçalho"));
        for (int r = 1; r <= rows; ++r) w.setNumber(r, 0, r);
        w.save(path);
    };
    EXPECT_VB_ERROR(exportRows(65536), 5);   // the heading and 65,536 rows: one too many
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("old contents"));
    again.close();
    // The old file is also alone in its folder: no temporary file was left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("antigo.xls")});

    // The heading and 65,535 numbers fill rows 0 to 65535.
    exportRows(65535);   // exactly full: replaces the old file
    const QJsonObject s = readBack(path)["sheets"].toArray()[0].toObject();
    EXPECT_EQ(s["nrows"].toInt(), 65536);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("antigo.xls")});
}

TEST(XlsWriter, UnwritablePlaceIsError75) {
    XlsWriter w;
    w.setNumber(0, 0, 1);
    // The workbook itself is valid, so the error can only come from the missing folder.
    EXPECT_VB_ERROR(w.save(QStringLiteral("/nonexistent-folder/x.xls")), 75);
}

TEST(XlsWriter, EmptyWorkbookIsReadable) {
    // Nothing is set, yet the workbook has the sheet the constructor made, under its default name.
    // A file without cells must still open.
    XlsWriter w;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vazio.xls"));
    w.save(path);
    const QJsonObject s = readBack(path)["sheets"].toArray()[0].toObject();
    EXPECT_EQ(s["name"].toString(), QStringLiteral("Folha1"));
    EXPECT_EQ(s["nrows"].toInt(), 0);
}

} // namespace
