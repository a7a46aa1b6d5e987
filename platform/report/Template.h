#pragma once
// The report template as read from a ".rpt" file: a UTF-8 JSON document, sizes in twips.
// The format is described in TEMPLATE-FORMAT.md beside this header.
#include "Variant.h"
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace ReportEngine {

constexpr int TemplateVersion = 1;

// Types of table fields (also the type names of the field-definition file).
enum class ColumnType { String, Memo, Integer, Long, Number, Currency, Boolean, Date, DateTime, Time, Binary };
QString columnTypeName(ColumnType t);
bool columnTypeFromName(const QString& name, ColumnType* t);
// The column type an ADO data type code reads as.
ColumnType columnTypeFromAdo(int adoType);

// Parameter value types, with the engine's codes.
enum class ValueType : int {
    Number = 7, Currency = 8, Boolean = 9, Date = 10, Time = 11, String = 12, DateTime = 16,
};
QString valueTypeName(ValueType t);
bool valueTypeFromName(const QString& name, ValueType* t);
// The day of a date, without its time.
VBA::Date dateOnly(VBA::Date d);
// Converts a value to the parameter type (error 13 when it can't).
VBA::Variant convertToValueType(const VBA::Variant& v, ValueType t);

struct FieldDef {
    QString name;
    ColumnType type = ColumnType::String;
    int size = 0;
};

// Where a table's rows come from.
struct ConnectionDef {
    enum class Kind { None, Access, Odbc, SqlServer };
    Kind kind = Kind::None;
    QString file;        // Access: database file
    QString connect;     // ODBC: connection text without password ("DSN=...;UID=...")
    QString server;      // SQL Server
    QString database;
    QString user;
};

struct TableDef {
    enum class Source { Table, Command, Recordset };
    QString name;
    Source source = Source::Table;
    QString sourceTable;     // Table: name of the table in the database
    QString command;         // Command: SQL text, parameters written as {?Name}
    QString fieldDefFile;    // Recordset: field list taken from this file (resolved path)
    ConnectionDef connection;
    QList<FieldDef> fields;
    QString place;           // where in the template (for messages)
    int fieldIndex(const QString& name) const;   // case-insensitive, -1 when absent
};

struct LinkDef {
    QString fromTable, fromField, toTable, toField;
    bool leftOuter = false;
};

struct ParameterDef {
    QString name;
    QString prompt;
    ValueType type = ValueType::String;
    QList<VBA::Variant> defaults;
    bool multipleValues = false;
};

struct FormulaDef {
    QString name;
    QString text;
    QString place;
};

enum class SummaryOp { Sum, Count, Avg, Min, Max };
bool summaryOpFromName(const QString& name, SummaryOp* op);

struct SummaryDef {
    QString name;
    SummaryOp op = SummaryOp::Sum;
    QString field;      // formula text of the summarised value
    int groupLevel = 0; // 0 = whole report, k = group k
    QString place;
};

struct FontDef {
    QString family = QStringLiteral("Arial");
    double size = 10;
    bool bold = false, italic = false, underline = false;
    QColor color = Qt::black;
    bool operator==(const FontDef&) const = default;
};

// Object kinds with the engine's codes.
enum class ObjectKind : int { Field = 1, Text = 2, Line = 3, Box = 4, Subreport = 5, Picture = 6, BlobPicture = 9 };

enum class Align { Default, Left, Center, Right };

struct ReportDef;

struct SubreportLink {
    QString mainField;   // formula text in the main report ({Table.Field})
    QString subField;    // field of the subreport ({Table.Field})
};

struct ObjectDef {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    int left = 0, top = 0, width = 0, height = 0;
    bool suppress = false;
    QString suppressWhen;          // formula; True suppresses the object
    // field, text
    QString value;                 // field: formula text
    QString text;                  // text: the text
    FontDef font;
    Align align = Align::Default;
    QString format;                // display format of a field's value
    bool canGrow = false;          // wraps and makes its section taller
    // line, box
    int lineWidth = 20;
    QColor lineColor = Qt::black;
    QColor fillColor;              // invalid: no fill
    // picture
    QString pictureFile;           // resolved path
    bool keepAspect = true;
    // subreport
    std::shared_ptr<ReportDef> subreport;
    QList<SubreportLink> links;
    QString place;
};

struct SectionDef {
    QString name;
    int height = 0;
    bool suppress = false;
    QString suppressWhen;
    bool newPageBefore = false;
    bool newPageAfter = false;
    QList<ObjectDef> objects;
    QString place;
};

// Area kinds with the engine's codes.
enum class AreaKind : int {
    ReportHeader = 1, PageHeader = 2, GroupHeader = 3, Details = 4, GroupFooter = 5, PageFooter = 7, ReportFooter = 8,
};

struct AreaDef {
    AreaKind kind = AreaKind::Details;
    int group = 0;                 // group number for group header and footer areas
    QString name;
    QList<SectionDef> sections;
};

struct SortDef {
    QString field;                 // formula text ({Table.Field} or {@Formula})
    bool descending = false;
    QString place;
};

struct GroupDef {
    QString field;
    bool descending = false;
    bool repeatHeader = false;     // group header again at the top of each new page
    QString place;
};

// Page set-up: paper size and orientation codes of the engine, margins in twips.
struct PageSetupDef {
    int paperSize = 9;             // 1 Letter, 5 Legal, 8 A3, 9 A4, 11 A5
    int orientation = 1;           // 1 portrait, 2 landscape
    int topMargin = 567, bottomMargin = 567, leftMargin = 567, rightMargin = 567;
    int paperSource = 15;          // automatic
    QString printerName, driverName, portName;
};

struct ExportDef {
    int formatType = 0;
    int destinationType = 0;
    QString diskFileName;
    QString mailToList, mailSubject, mailMessage;
};

struct SummaryInfo {
    QString title, author, comments, subject;
};

struct ReportDef {
    QString file;                  // the template's path (subreports: their parent's)
    QString name;                  // subreports: their name; main report: file name
    bool isSubreport = false;
    SummaryInfo summary;
    QList<TableDef> tables;
    QList<LinkDef> links;
    QList<ParameterDef> parameters;
    QString selection;
    QList<FormulaDef> formulas;
    QList<SortDef> sort;
    QList<GroupDef> groups;
    QList<SummaryDef> summaries;   // report- and group-level summaries, referenced as {#Name}
    QList<AreaDef> areas;          // in print order: RH, PH, GH1..GHn, D, GFn..GF1, RF, PF
    PageSetupDef page;
    ExportDef exportDefaults;
    FontDef defaultFont;

    const AreaDef* area(AreaKind kind, int group = 0) const;
};

// Reads a template file. Raises errTemplateNotFound, errTemplateRead, errTemplateSyntax or
// errTemplateInvalid with the file and the place in the description.
std::shared_ptr<ReportDef> readTemplateFile(const QString& path);
// Reads a template from bytes; `path` names it in messages and anchors relative file names.
std::shared_ptr<ReportDef> readTemplate(const QByteArray& json, const QString& path);

} // namespace ReportEngine
