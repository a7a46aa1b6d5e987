#pragma once
// The report runtime's object model, as the report runners drive it: an application that
// opens report files, and per report its database tables with their logon, its areas, sections
// and objects (subreports among them), its parameters, page set-up, summary and export options.
//
// Collections are 1-based (`Item(1)` is the first). Child objects belong to their report and
// live as long as it; reports and subreports are shared (ReportPtr).
#include "ADODB.h"
#include "Pages.h"
#include "Template.h"
#include "Variant.h"
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace ReportEngine { class CompiledReport; struct RunInput; class AdoConnections; }

namespace CRAXDRT {

class Report;
using ReportPtr = std::shared_ptr<Report>;

enum CRExportFormatType : int { crEFTPortableDocFormat = 31, crEFTExcel80 = 29, crEFTExcel97 = 36 };
enum CRExportDestinationType : int { crEDTDiskFile = 1, crEDTEMailMAPI = 2 };
enum CRPaperOrientation : int { crDefaultPaperOrientation = 0, crPortrait = 1, crLandscape = 2 };
enum CRPaperSize : int { crDefaultPaperSize = 0, crPaperLetter = 1, crPaperLegal = 5, crPaperA3 = 8, crPaperA4 = 9, crPaperA5 = 11 };
enum CRObjectKind : int {
    crFieldObject = 1, crTextObject = 2, crLineObject = 3, crBoxObject = 4, crSubreportObject = 5, crOleObject = 6,
    crBlobFieldObject = 9,
};
enum CRAreaKind : int {
    crReportHeader = 1, crPageHeader = 2, crGroupHeader = 3, crDetail = 4, crGroupFooter = 5, crPageFooter = 7,
    crReportFooter = 8,
};
enum CRParameterValueType : int {
    crNumberParameter = 7, crCurrencyParameter = 8, crBooleanParameter = 9, crDateParameter = 10, crTimeParameter = 11,
    crStringParameter = 12, crDateTimeParameter = 16,
};
// The only data tag a table's data source takes: an ADO recordset.
constexpr int DataTagAdoRecordset = 3;

// ---- database ---------------------------------------------------------------------------------

class DatabaseTable;

class ConnectionProperty : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
public:
    ConnectionProperty(const QString& name, DatabaseTable* table);
    QString Name() const { return m_name; }
    Q_INVOKABLE VBA::Variant Value() const { return m_value; }
    Q_INVOKABLE void setValue(const VBA::Variant& v);

private:
    friend class DatabaseTable;
    QString m_name;
    VBA::Variant m_value;
    DatabaseTable* m_table;
};

class ConnectionProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit ConnectionProperties(QObject* parent) : QObject(parent) {}
    int Count() const { return int(m_items.size()); }
    // 1-based index or name (any letter case); error 9 when there is no such item.
    Q_INVOKABLE ConnectionProperty* Item(int index) const;
    Q_INVOKABLE ConnectionProperty* Item(const QString& name) const;
    ConnectionProperty* find(const QString& name) const;

private:
    friend class DatabaseTable;
    std::vector<ConnectionProperty*> m_items;
};

// A table of the report. Its rows come from the caller's ADO recordset once one is set, else
// from the database its logon points at (read through ADODB when the report is computed).
//
// The logon: `Location` names the Access file of the table (setting it points the table at
// that file); `ConnectBufferString` is the ODBC connection text ("DSN=...;UID=..."; setting it
// points the table at that data source); the items of `ConnectionProperties` ("Provider",
// "Data Source", "Initial Catalog", "User ID", "Password", "Database Password") hold the
// values, and setting "Provider" chooses the kind ("SQLOLEDB": SQL Server). Passwords are
// kept in memory only.
class DatabaseTable : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString Location READ Location WRITE setLocation)
    Q_PROPERTY(QString ConnectBufferString READ ConnectBufferString WRITE setConnectBufferString)
public:
    DatabaseTable(Report* report, int index);
    QString Name() const;
    QString Location() const;
    void setLocation(const QString& file);
    QString ConnectBufferString() const;
    void setConnectBufferString(const QString& text);
    Q_INVOKABLE CRAXDRT::ConnectionProperties* connectionProperties() const { return m_properties; }
    CRAXDRT::ConnectionProperties* ConnectionProperties() const { return m_properties; }
    // Opens (and closes) a connection with the table's logon: True when it opened.
    Q_INVOKABLE bool TestConnectivity();
    Q_INVOKABLE void SetLogOnInfo(const QString& server, const QString& database = {}, const QString& user = {},
                                  const QString& password = {});
    // The caller's recordset becomes the table's data (data tag 3); its rows are read when the
    // report is computed. Another tag raises error 5.
    void SetDataSource(const ADODB::RecordsetPtr& recordset, int dataTag = DataTagAdoRecordset);
    void SetPrivateData(int dataTag, const ADODB::RecordsetPtr& recordset) { SetDataSource(recordset, dataTag); }
    // By name: the recordset as an object Variant (or a recordset object); 13 for anything else.
    Q_INVOKABLE void SetPrivateData(int dataTag, const VBA::Variant& recordset);

    // The ADO connection string the logon gives (with its passwords); empty for none.
    QString connectionString() const;
    ADODB::RecordsetPtr recordset() const { return m_recordset; }

private:
    friend class ConnectionProperty;
    enum class Kind { None, Access, Odbc, SqlServer };
    void setProperty(const QString& name, const QString& value);
    QString property(const QString& name) const;
    void changed();

    Report* m_report;
    int m_index;
    Kind m_kind = Kind::None;
    QString m_location;
    QString m_connect;
    CRAXDRT::ConnectionProperties* m_properties;
    ADODB::RecordsetPtr m_recordset;
};

class DatabaseTables : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit DatabaseTables(QObject* parent) : QObject(parent) {}
    int Count() const { return int(m_items.size()); }
    Q_INVOKABLE DatabaseTable* Item(int index) const;   // 1-based; error 9 out of range

private:
    friend class Report;
    std::vector<DatabaseTable*> m_items;
};

class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(Report* report);
    Q_INVOKABLE DatabaseTables* tables() const { return m_tables; }
    DatabaseTables* Tables() const { return m_tables; }
    // The recordset becomes the data of table `tableNumber` (1-based).
    void SetDataSource(const ADODB::RecordsetPtr& recordset, int dataTag = DataTagAdoRecordset, int tableNumber = 1);

private:
    friend class Report;
    DatabaseTables* m_tables;
};

// ---- areas, sections, objects ------------------------------------------------------------------

class ReportObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(int Kind READ Kind)
    Q_PROPERTY(int Left READ Left)
    Q_PROPERTY(int Top READ Top)
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)
    Q_PROPERTY(bool Suppress READ Suppress)
public:
    ReportObject(const ReportEngine::ObjectDef* def, QObject* parent) : QObject(parent), m_def(def) {}
    QString Name() const { return m_def->name; }
    int Kind() const { return int(m_def->kind); }
    int Left() const { return m_def->left; }
    int Top() const { return m_def->top; }
    int Width() const { return m_def->width; }
    int Height() const { return m_def->height; }
    bool Suppress() const { return m_def->suppress; }
    // Subreport objects (Kind 5): the subreport, with its own Database. Error 438 otherwise.
    Q_INVOKABLE QString SubreportName() const;
    ReportPtr OpenSubreport() const;
    // By name: the subreport, shared with this object.
    Q_INVOKABLE std::shared_ptr<QObject> openSubreport() const;

private:
    friend class Report;
    const ReportEngine::ObjectDef* m_def;
    ReportPtr m_subreport;
};

class ReportObjects : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit ReportObjects(QObject* parent) : QObject(parent) {}
    int Count() const { return int(m_items.size()); }
    Q_INVOKABLE ReportObject* Item(int index) const;

private:
    friend class Report;
    std::vector<ReportObject*> m_items;
};

class Section : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(int Height READ Height)
    Q_PROPERTY(bool Suppress READ Suppress)
public:
    Section(const ReportEngine::SectionDef* def, QObject* parent);
    QString Name() const { return m_def->name; }
    int Height() const { return m_def->height; }
    bool Suppress() const { return m_def->suppress; }
    Q_INVOKABLE CRAXDRT::ReportObjects* reportObjects() const { return m_objects; }
    CRAXDRT::ReportObjects* ReportObjects() const { return m_objects; }

private:
    friend class Report;
    const ReportEngine::SectionDef* m_def;
    CRAXDRT::ReportObjects* m_objects;
};

class Sections : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit Sections(QObject* parent) : QObject(parent) {}
    int Count() const { return int(m_items.size()); }
    Q_INVOKABLE Section* Item(int index) const;

private:
    friend class Report;
    std::vector<Section*> m_items;
};

class Area : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(int Kind READ Kind)
public:
    Area(const ReportEngine::AreaDef* def, QObject* parent);
    QString Name() const { return m_def->name; }
    int Kind() const { return int(m_def->kind); }
    Q_INVOKABLE CRAXDRT::Sections* sections() const { return m_sections; }
    CRAXDRT::Sections* Sections() const { return m_sections; }

private:
    friend class Report;
    const ReportEngine::AreaDef* m_def;
    CRAXDRT::Sections* m_sections;
};

class Areas : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit Areas(QObject* parent) : QObject(parent) {}
    int Count() const { return int(m_items.size()); }
    Q_INVOKABLE Area* Item(int index) const;

private:
    friend class Report;
    std::vector<Area*> m_items;
};

// ---- parameters --------------------------------------------------------------------------------

class ParameterFieldDefinition : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString ParameterFieldName READ ParameterFieldName)
    Q_PROPERTY(QString Prompt READ Prompt)
    Q_PROPERTY(int ValueType READ ValueType)
    Q_PROPERTY(int NumberOfDefaultValues READ NumberOfDefaultValues)
    Q_PROPERTY(bool EnableMultipleValues READ EnableMultipleValues)
    Q_PROPERTY(int NumberOfCurrentValues READ NumberOfCurrentValues)
public:
    ParameterFieldDefinition(Report* report, int index);
    QString Name() const;                 // "{?Name}"
    QString ParameterFieldName() const;   // "Name"
    QString Prompt() const;
    int ValueType() const;
    int NumberOfDefaultValues() const;
    // 1-based; error 9 out of range.
    Q_INVOKABLE VBA::Variant GetNthDefaultValue(int n) const;
    bool EnableMultipleValues() const;
    Q_INVOKABLE void ClearCurrentValueAndRange();
    // The value is converted to the parameter's type (error 13 with a clear text when it can't).
    Q_INVOKABLE void AddCurrentValue(const VBA::Variant& value);
    int NumberOfCurrentValues() const { return int(m_values.size()); }
    Q_INVOKABLE VBA::Variant GetNthCurrentValue(int n) const;
    const std::vector<VBA::Variant>& currentValues() const { return m_values; }

private:
    const ReportEngine::ParameterDef& def() const;
    Report* m_report;
    int m_index;
    std::vector<VBA::Variant> m_values;
};

class ParameterFieldDefinitions : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit ParameterFieldDefinitions(QObject* parent) : QObject(parent) {}
    int Count() const { return int(m_items.size()); }
    Q_INVOKABLE ParameterFieldDefinition* Item(int index) const;

private:
    friend class Report;
    std::vector<ParameterFieldDefinition*> m_items;
};

// ---- export ------------------------------------------------------------------------------------

class ExportOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(int FormatType MEMBER FormatType)
    Q_PROPERTY(int DestinationType MEMBER DestinationType)
    Q_PROPERTY(QString DiskFileName MEMBER DiskFileName)
    Q_PROPERTY(bool PDFExportAllPages MEMBER PDFExportAllPages)
    Q_PROPERTY(int PDFFirstPageNumber MEMBER PDFFirstPageNumber)
    Q_PROPERTY(int PDFLastPageNumber MEMBER PDFLastPageNumber)
    Q_PROPERTY(QString MailToList MEMBER MailToList)
    Q_PROPERTY(QString MailCcList MEMBER MailCcList)
    Q_PROPERTY(QString MailSubject MEMBER MailSubject)
    Q_PROPERTY(QString MailMessage MEMBER MailMessage)
    Q_PROPERTY(int ExcelAreaType MEMBER ExcelAreaType)
    Q_PROPERTY(bool ExcelUseTabularFormat MEMBER ExcelUseTabularFormat)
    Q_PROPERTY(bool ExcelUseWorksheetFunctions MEMBER ExcelUseWorksheetFunctions)
    Q_PROPERTY(bool ExcelUseConstantColumnWidth MEMBER ExcelUseConstantColumnWidth)
    Q_PROPERTY(bool ExcelMaintainColumnAlignment MEMBER ExcelMaintainColumnAlignment)
    Q_PROPERTY(bool ExcelShowGridlines MEMBER ExcelShowGridlines)
    Q_PROPERTY(bool ExcelMaintainRelativeObjectPosition MEMBER ExcelMaintainRelativeObjectPosition)
    Q_PROPERTY(bool ExcelExportPageHeaderAndFooter MEMBER ExcelExportPageHeaderAndFooter)
public:
    explicit ExportOptions(QObject* parent) : QObject(parent) {}
    // Plain settings, read by Report::Export.
    int FormatType = 0;
    int DestinationType = 0;
    QString DiskFileName;
    bool PDFExportAllPages = true;
    int PDFFirstPageNumber = 1;
    int PDFLastPageNumber = 1;
    QString MailToList, MailCcList, MailSubject, MailMessage;
    int ExcelAreaType = 0;
    bool ExcelUseTabularFormat = false;
    bool ExcelUseWorksheetFunctions = true;
    bool ExcelUseConstantColumnWidth = true;
    bool ExcelMaintainColumnAlignment = false;
    bool ExcelShowGridlines = false;
    bool ExcelMaintainRelativeObjectPosition = false;
    bool ExcelExportPageHeaderAndFooter = false;
    Q_INVOKABLE void Reset();
};

// ---- report ------------------------------------------------------------------------------------

class Report : public QObject, public std::enable_shared_from_this<Report> {
    Q_OBJECT
    Q_PROPERTY(QString ReportTitle READ ReportTitle WRITE setReportTitle)
    Q_PROPERTY(QString ReportAuthor READ ReportAuthor WRITE setReportAuthor)
    Q_PROPERTY(QString ReportComments READ ReportComments WRITE setReportComments)
    Q_PROPERTY(QString ReportSubject READ ReportSubject WRITE setReportSubject)
    Q_PROPERTY(int PaperOrientation READ PaperOrientation WRITE setPaperOrientation)
    Q_PROPERTY(int PaperSize READ PaperSize WRITE setPaperSize)
    Q_PROPERTY(int PaperSource READ PaperSource WRITE setPaperSource)
    Q_PROPERTY(int TopMargin READ TopMargin WRITE setTopMargin)
    Q_PROPERTY(int BottomMargin READ BottomMargin WRITE setBottomMargin)
    Q_PROPERTY(int LeftMargin READ LeftMargin WRITE setLeftMargin)
    Q_PROPERTY(int RightMargin READ RightMargin WRITE setRightMargin)
    Q_PROPERTY(QString PrinterName READ PrinterName)
    Q_PROPERTY(QString DriverName READ DriverName)
    Q_PROPERTY(QString PortName READ PortName)
    Q_PROPERTY(bool DisplayProgressDialog READ DisplayProgressDialog WRITE setDisplayProgressDialog)
    Q_PROPERTY(bool EnableParameterPrompting READ EnableParameterPrompting WRITE setEnableParameterPrompting)
public:
    ~Report() override;

    // Children.
    Q_INVOKABLE CRAXDRT::Database* database() const { return m_database; }
    CRAXDRT::Database* Database() const { return m_database; }
    CRAXDRT::Areas* Areas() const { return m_areas; }
    Q_INVOKABLE CRAXDRT::Areas* areas() const { return m_areas; }
    CRAXDRT::ParameterFieldDefinitions* ParameterFields() const { return m_parameters; }
    Q_INVOKABLE CRAXDRT::ParameterFieldDefinitions* parameterFields() const { return m_parameters; }
    CRAXDRT::ExportOptions* ExportOptions() const { return m_export; }
    Q_INVOKABLE CRAXDRT::ExportOptions* exportOptions() const { return m_export; }
    // A subreport by name (any letter case); error 9 when there is none.
    ReportPtr OpenSubreport(const QString& name) const;

    // Summary.
    QString ReportTitle() const { return m_summary.title; }
    void setReportTitle(const QString& v) { m_summary.title = v; changed(); }
    QString ReportAuthor() const { return m_summary.author; }
    void setReportAuthor(const QString& v) { m_summary.author = v; changed(); }
    QString ReportComments() const { return m_summary.comments; }
    void setReportComments(const QString& v) { m_summary.comments = v; changed(); }
    QString ReportSubject() const { return m_summary.subject; }
    void setReportSubject(const QString& v) { m_summary.subject = v; changed(); }

    // Page set-up: what is written reads back unchanged. Orientation 0 and paper size 0 keep
    // the template's; other unknown codes and negative margins raise error 5.
    int PaperOrientation() const { return m_orientation; }
    void setPaperOrientation(int v);
    int PaperSize() const { return m_paperSize; }
    void setPaperSize(int v);
    int PaperSource() const { return m_page.paperSource; }
    void setPaperSource(int v) { m_page.paperSource = v; }
    int TopMargin() const { return m_page.topMargin; }
    void setTopMargin(int v) { setMargin(&m_page.topMargin, v); }
    int BottomMargin() const { return m_page.bottomMargin; }
    void setBottomMargin(int v) { setMargin(&m_page.bottomMargin, v); }
    int LeftMargin() const { return m_page.leftMargin; }
    void setLeftMargin(int v) { setMargin(&m_page.leftMargin, v); }
    int RightMargin() const { return m_page.rightMargin; }
    void setRightMargin(int v) { setMargin(&m_page.rightMargin, v); }
    QString PrinterName() const { return m_page.printerName; }
    QString DriverName() const { return m_page.driverName; }
    QString PortName() const { return m_page.portName; }
    // A printer chosen here replaces a print file the set-up dialog chose.
    Q_INVOKABLE void SelectPrinter(const QString& driverName, const QString& printerName, const QString& portName);
    // The PDF file the printer set-up dialog chose ("Print to File") in place of a printer: the
    // report's prints go there until a printer is chosen. Empty: the printer.
    QString PrintFile() const { return m_printFile; }
    void setPrintFile(const QString& path) { m_printFile = path; }

    bool DisplayProgressDialog() const { return m_displayProgress; }
    void setDisplayProgressDialog(bool v) { m_displayProgress = v; }
    bool EnableParameterPrompting() const { return m_parameterPrompting; }
    void setEnableParameterPrompting(bool v) { m_parameterPrompting = v; }

    // Writes the report as ExportOptions say: format 31 (PDF), 36 or 29 (Excel workbook), to
    // destination 1 (DiskFileName, which must be given; an existing file is replaced only once
    // the new one is complete) or 2 (the mail client, the file attached; with `prompt` the mail
    // client shows the message first). Failures raise errExport.
    Q_INVOKABLE void Export(bool prompt = true);
    // Prints the pages on the report's printer, paper and paper source; with `prompt` the
    // printer dialog asks first (cancelled: nothing printed). Pages are 1-based, 0 meaning the
    // first and the last.
    Q_INVOKABLE void PrintOut(bool prompt = true, int copies = 1, bool collated = true, int startPage = 0,
                              int stopPage = 0);
    // The printer set-up dialog: the printer (or print file) chosen becomes the report's.
    Q_INVOKABLE void PrinterSetup();

    // The engine side, for viewers and printers: the pages computed from the current values,
    // logon, data and page set-up (the data is read again only after a change).
    std::shared_ptr<const ReportEngine::RenderedReport> render();
    // Hands the pages to `sink` one by one: the saved pages when there are any, else pages laid
    // out as they go, none of them kept (outputs that paint once). Gives the page count.
    int streamPages(ReportEngine::PageSink& sink);
    // Forgets the computed pages: the next render() reads the data again.
    Q_INVOKABLE void DiscardSavedData() { m_rendered.reset(); }
    QString fileName() const;
    bool isSubreport() const { return m_parentReport != nullptr; }
    const ReportEngine::ReportDef& definition() const;

    // Opens and compiles a report file (Application::OpenReport).
    static ReportPtr open(const QString& path);

private:
    friend class DatabaseTable;
    friend class ParameterFieldDefinition;
    Report() = default;
    void build(std::shared_ptr<const ReportEngine::CompiledReport> compiled, Report* parent);
    void changed();
    void setMargin(int* field, int v);
    std::shared_ptr<ReportEngine::RunInput> runInput(const std::shared_ptr<ReportEngine::AdoConnections>& pool) const;
    ReportEngine::PageSetupDef effectivePage() const;

    std::shared_ptr<const ReportEngine::CompiledReport> m_compiled;
    Report* m_parentReport = nullptr;
    CRAXDRT::Database* m_database = nullptr;
    CRAXDRT::Areas* m_areas = nullptr;
    CRAXDRT::ParameterFieldDefinitions* m_parameters = nullptr;
    CRAXDRT::ExportOptions* m_export = nullptr;
    std::vector<ReportPtr> m_subreports;
    ReportEngine::SummaryInfo m_summary;
    ReportEngine::PageSetupDef m_page;
    QString m_printFile;
    int m_orientation = 1;
    int m_paperSize = 9;
    bool m_displayProgress = true;
    bool m_parameterPrompting = true;
    std::shared_ptr<const ReportEngine::RenderedReport> m_rendered;
};

class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(QObject* parent = nullptr) : QObject(parent) {}
    // A new, independent report for each call. Raises the template errors (missing file,
    // malformed or inconsistent template) with the file and the place.
    ReportPtr OpenReport(const QString& filePath, int openMethod = 0) const;
    // By name ("CrystalRuntime.Application.10" and ".8.5" create it): the report as a shared object.
    Q_INVOKABLE std::shared_ptr<QObject> openReport(const QString& filePath, int openMethod = 0) const;
};

} // namespace CRAXDRT
