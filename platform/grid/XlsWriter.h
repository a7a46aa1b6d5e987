#pragma once
// A small writer of Excel 97-2003 workbooks (".xls": BIFF8 records in an OLE2 compound file),
// for the grid's and the reports' Excel exports. Cells hold text (any Unicode), numbers,
// dates (numbers with a date format), Booleans and SUM formulas over a range; columns can be
// given widths and cells a number format and bold type.
//
// Rows and columns are numbered from 0. A sheet has at most 65,536 rows and 256 columns; a
// cell beyond them, a text longer than 32,767 characters or a bad sheet name raise error 5
// at once, so that nothing is ever written from a workbook that does not fit the format.
// Saving replaces the target file only when the whole new file has been written.
#include "DateTime.h"
#include "Variant.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Export {

struct CellStyle {
    QString numberFormat;   // Excel's number format text; empty is "General"
    bool bold = false;
};

class XlsWriter {
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767;
    // The number format of date cells when none is given.
    static QString defaultDateFormat() { return QStringLiteral("dd-mm-yyyy"); }

    explicit XlsWriter(const QString& firstSheetName = QStringLiteral("Folha1"));

    // Adds a sheet and makes it the current one; its index is returned. Names are 1 to 31
    // characters without : \ / ? * [ ], unique without regard to case.
    int addSheet(const QString& name);
    int sheetCount() const { return int(m_sheets.size()); }
    void setCurrentSheet(int index);
    int currentSheet() const { return m_current; }

    void setText(int row, int col, const QString& text, const CellStyle& style = {});
    void setNumber(int row, int col, double value, const CellStyle& style = {});
    // A date cell: the date's serial number with the style's format, or the default date format.
    void setDate(int row, int col, VBA::Date date, const CellStyle& style = {});
    void setBoolean(int row, int col, bool value, const CellStyle& style = {});
    // By the value's type: text, the number types and Currency as numbers, Date, Boolean;
    // Empty and Null leave the cell blank.
    void setValue(int row, int col, const VBA::Variant& value, const CellStyle& style = {});
    // =SUM(first:last) over the given range of the same sheet.
    void setSum(int row, int col, int firstRow, int firstCol, int lastRow, int lastCol, const CellStyle& style = {});
    // Width in characters of the default font (0 to 255).
    void setColumnWidth(int col, double characters);
    // Whether the current sheet shows its gridlines (it does unless told otherwise).
    void setShowGridlines(bool show) { m_sheets[size_t(m_current)].gridlines = show; }

    // Number of rows in use on the current sheet (the last used row + 1).
    int rowCount() const;

    // Writes the workbook. Error 75 when the file cannot be written; the old file then stays.
    void save(const QString& path) const;
    // The workbook as the bytes of a compound file (what save writes).
    QByteArray toBytes() const;

private:
    enum class Kind : uint8_t { Blank, Number, Text, Boolean, Sum };
    struct Cell {
        uint16_t col = 0;
        uint16_t xf = 0;
        Kind kind = Kind::Blank;
        double number = 0;     // number, date serial, Boolean (0/1)
        uint32_t index = 0;    // shared string, or formula
    };
    struct Range { int firstRow, firstCol, lastRow, lastCol; };
    struct Sheet {
        QString name;
        std::vector<std::vector<Cell>> rows;   // by row number; an empty row has no cells
        int firstRow = -1, lastRow = -1;       // the rows in use
        std::vector<Range> sums;
        std::map<int, uint16_t> widths;   // 1/256 of a character
        bool gridlines = true;
    };

    void check(int row, int col) const;
    void put(int row, int col, const Cell& cell);
    const Cell* find(const Sheet& s, int row, int col) const;
    uint16_t xfFor(const CellStyle& style);
    uint16_t findXf(const CellStyle& style);
    uint32_t stringIndex(const QString& text);
    double sumOf(const Sheet& s, const Range& r, int depth) const;

    // The workbook stream: the globals, then each sheet's head, cells and tail.
    struct CellTotals {
        uint32_t textCells = 0;
        qsizetype cellBytes = 0;
    };
    CellTotals cellTotals() const;
    QByteArray globals(uint32_t textCells, std::vector<int>& sheetOffsetAt) const;
    void sheetHead(QByteArray& out, const Sheet& s) const;
    char* sheetCells(const Sheet& s, char* p) const;
    void sheetTail(QByteArray& out, const Sheet& s, bool first) const;
    QByteArray workbookStream() const;

    std::vector<Sheet> m_sheets;
    int m_current = 0;
    QStringList m_strings;
    // Open addressing over m_strings: string number + 1 per slot, 0 for a free slot.
    std::vector<uint32_t> m_slots;
    std::vector<size_t> m_hashes;             // of each string, for growing the slots
    QStringList m_formats;                    // custom number formats, ids from 164
    std::vector<std::pair<uint16_t, bool>> m_xfs;   // cell formats from 16: (format id, bold)
    // The row and the cell format used last, kept at hand for the next cell.
    int m_lastSheet = -1, m_lastRow = -1;
    std::vector<Cell>* m_lastCells = nullptr;
    size_t m_lastWidth = 0;                   // cells of the row filled before
    // The cell formats of the styles used so far (a table has few).
    std::vector<std::pair<CellStyle, uint16_t>> m_styleXfs;
};

} // namespace Export
