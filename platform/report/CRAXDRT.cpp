/*
 * Presents a compiled report as a tree of objects a caller can inspect and adjust, then runs it.
 * Report::open loads the definition and build() creates the tables, areas, sections, objects,
 * subreports and parameters from it. Setters store the caller's choices beside the shared,
 * constant definition and call changed(), which discards the rendered pages of that report and of
 * the reports containing it. render() and streamPages() collect the current choices through
 * runInput() and pass them to the engine. Exporting and printing are handed to ReportOutput.
 */
#include "CRAXDRT.h"
#include "AdoSources.h"
#include "Compiled.h"
#include "ReportOutput.h"
#include "ReportErrors.h"
#include "Run.h"

namespace CRAXDRT {

using ReportEngine::ErrorSource;

namespace {

// Collections count from 1: with three items, 1 to 3 are accepted and 3 reads items[2], while 0
// and 4 raise an error giving the requested index and the count. The returned pointer stays owned
// by the collection's object tree.
template <class T> T* itemAt(const std::vector<T*>& items, int index, const char* what) {
    if (index < 1 || index > int(items.size()))
        VBA::Raise(VBA::errSubscriptOutOfRange, ErrorSource,
                   QStringLiteral("%1: não há o elemento %2 (há %3)").arg(QLatin1String(what), QString::number(index), QString::number(items.size())));
    return items[size_t(index - 1)];
}

QString forwardSlashes(QString path) { return path.replace('\\', '/'); }

// The order is visible to callers, since Item(1) is Provider and Item(6) is Database Password. A
// name that property() or setProperty() uses has to be in this list, or Item raises.
const QStringList kPropertyNames = {
    QStringLiteral("Provider"), QStringLiteral("Data Source"), QStringLiteral("Initial Catalog"),
    QStringLiteral("User ID"), QStringLiteral("Password"), QStringLiteral("Database Password"),
};

} // namespace

// ---- connection properties ---------------------------------------------------------------------

ConnectionProperty::ConnectionProperty(const QString& name, DatabaseTable* table)
    : QObject(table), m_name(name), m_table(table) {}

// Setting Provider also selects the kind of connection. "Microsoft.Jet.OLEDB.4.0" matches by its
// prefix and gives Access, "MSDASQL" gives Odbc, and another non-empty name gives SqlServer. A
// blank or Null provider leaves the kind as it was.
void ConnectionProperty::setValue(const VBA::Variant& v) {
    m_value = v;
    if (m_name.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0) {
        const QString p = VBA::CStr(VBA::NullTo(v, QString())).trimmed();
        if (p.startsWith(QLatin1String("Microsoft.Jet"), Qt::CaseInsensitive) ||
            p.startsWith(QLatin1String("Microsoft.ACE"), Qt::CaseInsensitive))
            m_table->m_kind = DatabaseTable::Kind::Access;
        else if (p.compare(QLatin1String("MSDASQL"), Qt::CaseInsensitive) == 0)
            m_table->m_kind = DatabaseTable::Kind::Odbc;
        else if (!p.isEmpty())
            m_table->m_kind = DatabaseTable::Kind::SqlServer;
    }
    // Applies to each property, not just Provider, because a new value can lead to different data.
    m_table->changed();
}

ConnectionProperty* ConnectionProperties::Item(int index) const { return itemAt(m_items, index, "ConnectionProperties"); }

// Raises for an unknown name, where find() returns nullptr.
ConnectionProperty* ConnectionProperties::Item(const QString& name) const {
    ConnectionProperty* p = find(name);
    if (!p)
        VBA::Raise(VBA::errSubscriptOutOfRange, ErrorSource, QStringLiteral("Propriedade de ligação desconhecida: '%1'").arg(name));
    return p;
}

// Trims the name asked for and ignores case, so " provider " finds Provider.
ConnectionProperty* ConnectionProperties::find(const QString& name) const {
    for (ConnectionProperty* p : m_items)
        if (p->Name().compare(name.trimmed(), Qt::CaseInsensitive) == 0) return p;
    return nullptr;
}

// ---- tables ----------------------------------------------------------------------------------

DatabaseTable::DatabaseTable(Report* report, int index)
    : QObject(report->Database()->Tables()), m_report(report), m_index(index),
      m_properties(new CRAXDRT::ConnectionProperties(this)) {
    // The properties must exist before init runs, because init uses the result of find() without
    // testing it.
    for (const QString& name : kPropertyNames) m_properties->m_items.push_back(new ConnectionProperty(name, this));
    const ReportEngine::ConnectionDef& c = report->definition().tables[index].connection;
    // Writes the stored value directly instead of through setValue, so filling in the defaults
    // neither derives the kind from the provider nor reports a change.
    auto init = [&](const QString& name, const QString& value) { m_properties->find(name)->m_value = value; };
    switch (c.kind) {
    case ReportEngine::ConnectionDef::Kind::Access:
        m_kind = Kind::Access;
        m_location = c.file;
        init(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
        init(QStringLiteral("Data Source"), c.file);
        break;
    case ReportEngine::ConnectionDef::Kind::Odbc:
        m_kind = Kind::Odbc;
        m_connect = c.connect;
        init(QStringLiteral("Provider"), QStringLiteral("MSDASQL"));
        break;
    // The definition supplies server, database and user but no password here; that one has to come
    // from the caller, for example through SetLogOnInfo.
    case ReportEngine::ConnectionDef::Kind::SqlServer:
        m_kind = Kind::SqlServer;
        init(QStringLiteral("Provider"), QStringLiteral("SQLOLEDB"));
        init(QStringLiteral("Data Source"), c.server);
        init(QStringLiteral("Initial Catalog"), c.database);
        init(QStringLiteral("User ID"), c.user);
        break;
    case ReportEngine::ConnectionDef::Kind::None:
        break;
    }
}

QString DatabaseTable::Name() const { return m_report->definition().tables[m_index].name; }

// The stored path is kept when the kind changes but is shown for Access alone.
QString DatabaseTable::Location() const { return m_kind == Kind::Access ? m_location : QString(); }

// Giving a file makes the table an Access one, whatever kind it had before.
void DatabaseTable::setLocation(const QString& file) {
    m_location = forwardSlashes(file);
    m_kind = Kind::Access;
    changed();
}

QString DatabaseTable::ConnectBufferString() const { return m_kind == Kind::Odbc ? m_connect : QString(); }

// As with setLocation, the assignment decides the kind: the table becomes an ODBC one.
void DatabaseTable::setConnectBufferString(const QString& text) {
    m_connect = text;
    m_kind = Kind::Odbc;
    changed();
}

// Bypasses setValue, so writing Provider this way does not alter m_kind and does not discard
// rendered pages. The caller must call changed() itself, as SetLogOnInfo does once after its last
// write.
void DatabaseTable::setProperty(const QString& name, const QString& value) { m_properties->Item(name)->m_value = value; }

// Null reads as empty text, so callers can test isEmpty() for a value that was not given.
QString DatabaseTable::property(const QString& name) const {
    return VBA::CStr(VBA::NullTo(m_properties->Item(name)->Value(), QString()));
}

void DatabaseTable::changed() { m_report->changed(); }

// Builds the string from the current kind and values on each call. Kind None gives an empty
// string, which AdoTableSource::fetch reports as a table without a connection and TestConnectivity
// answers with false.
QString DatabaseTable::connectionString() const {
    ADODB::ConnectionStringParts parts;
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::Access: {
        parts.set(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
        parts.set(QStringLiteral("Data Source"), m_location);
        const QString pw = property(QStringLiteral("Database Password"));
        // Jet expects the file's password under its own provider-specific key, so the property
        // name cannot be used as it is.
        if (!pw.isEmpty()) parts.set(QStringLiteral("Jet OLEDB:Database Password"), pw);
        return parts.toString();
    }
    case Kind::Odbc: {
        parts = ADODB::ConnectionStringParts::parse(m_connect);
        const QString pw = property(QStringLiteral("Password"));
        // A PWD already present in the connect text wins over the Password property.
        if (!pw.isEmpty() && !parts.contains(QStringLiteral("PWD"))) parts.set(QStringLiteral("PWD"), pw);
        return parts.toString(true);
    }
    case Kind::SqlServer: {
        QString provider = property(QStringLiteral("Provider")).trimmed();
        if (provider.isEmpty()) provider = QStringLiteral("SQLOLEDB");
        parts.set(QStringLiteral("Provider"), provider);
        // Empty values are left out, so the string does not carry keys such as "User ID" with
        // nothing behind them.
        for (const char* key : {"Data Source", "Initial Catalog", "User ID", "Password"}) {
            const QString v = property(QLatin1String(key));
            if (!v.isEmpty()) parts.set(QLatin1String(key), v);
        }
        return parts.toString();
    }
    }
    return {};
}

// A table fed by a recordset is judged by that recordset's state, with no connection attempt.
// Otherwise a separate connection is opened and closed again, and a VBA::Error on the way counts
// as false instead of reaching the caller.
bool DatabaseTable::TestConnectivity() {
    if (m_recordset) return m_recordset->State() == ADODB::adStateOpen;
    try {
        const QString cs = connectionString();
        if (cs.isEmpty()) return false;
        ADODB::ConnectionPtr c = ADODB::Connection::create();
        c->Open(cs);
        c->Close();
        return true;
    } catch (const VBA::Error&) {
        return false;
    }
}

// The meaning of server depends on the current kind: a DSN for ODBC, a file path for Access, and a
// data source otherwise.
void DatabaseTable::SetLogOnInfo(const QString& server, const QString& database, const QString& user, const QString& password) {
    if (m_kind == Kind::Odbc) {
        // Starts from empty parts, so keys from an earlier connect text are dropped, a PWD among
        // them. The password goes to the property, and connectionString() adds it back as PWD.
        ADODB::ConnectionStringParts parts;
        parts.set(QStringLiteral("DSN"), server);
        if (!database.isEmpty()) parts.set(QStringLiteral("DATABASE"), database);
        if (!user.isEmpty()) parts.set(QStringLiteral("UID"), user);
        m_connect = parts.toString(true);
        setProperty(QStringLiteral("Password"), password);
    } else if (m_kind == Kind::Access) {
        // An empty server keeps the present file, so a caller can supply just the password.
        // Database and user are not used for Access.
        if (!server.isEmpty()) m_location = forwardSlashes(server);
        setProperty(QStringLiteral("Database Password"), password);
    } else {
        // Also covers a table that had no connection: it becomes a SQL Server one.
        m_kind = Kind::SqlServer;
        // Fills in a provider when there is none and leaves one the caller has already chosen.
        if (property(QStringLiteral("Provider")).trimmed().isEmpty()) setProperty(QStringLiteral("Provider"), QStringLiteral("SQLOLEDB"));
        setProperty(QStringLiteral("Data Source"), server);
        setProperty(QStringLiteral("Initial Catalog"), database);
        setProperty(QStringLiteral("User ID"), user);
        setProperty(QStringLiteral("Password"), password);
    }
    changed();
}

// Accepts a Variant that holds the recordset either under its own type or as a plain QObject.
// Anything else raises 13, and this is checked before the data tag.
void DatabaseTable::SetPrivateData(int dataTag, const VBA::Variant& recordset) {
    ADODB::RecordsetPtr rs = recordset.object<ADODB::Recordset>();
    if (!rs) {
        if (auto o = recordset.object<QObject>())
            if (auto* r = qobject_cast<ADODB::Recordset*>(o.get())) rs = r->shared_from_this();
    }
    if (!rs) VBA::Raise(VBA::errTypeMismatch, QStringLiteral("CRAXDRT"));
    SetDataSource(rs, dataTag);
}

// Checks the tag first and the recordset second, so a failed call leaves the earlier source in
// place. From here on the recordset takes precedence over the connection in runInput() and
// TestConnectivity().
void DatabaseTable::SetDataSource(const ADODB::RecordsetPtr& recordset, int dataTag) {
    if (dataTag != DataTagAdoRecordset)
        VBA::Raise(VBA::errInvalidProcedureCall, ErrorSource,
                   QStringLiteral("Etiqueta de dados %1 não suportada (use 3, um recordset ADO)").arg(dataTag));
    if (!recordset) VBA::Raise(VBA::errObjectVariableNotSet, ErrorSource, QStringLiteral("Falta o recordset da tabela '%1'").arg(Name()));
    m_recordset = recordset;
    changed();
}

DatabaseTable* DatabaseTables::Item(int index) const { return itemAt(m_items, index, "Tables"); }

Database::Database(Report* report) : QObject(report), m_tables(new DatabaseTables(this)) {}

void Database::SetDataSource(const ADODB::RecordsetPtr& recordset, int dataTag, int tableNumber) {
    // tableNumber counts from 1, and Item raises for one out of range before the other arguments
    // are looked at.
    m_tables->Item(tableNumber)->SetDataSource(recordset, dataTag);
}

// ---- areas, sections, objects ------------------------------------------------------------------

QString ReportObject::SubreportName() const {
    // Raises 438, the late-bound "no such member" error, when the object is not a subreport.
    if (m_def->kind != ReportEngine::ObjectKind::Subreport)
        VBA::Raise(438, ErrorSource, QStringLiteral("O objeto '%1' não é um sub-mapa").arg(m_def->name));
    return m_def->name;
}

ReportPtr ReportObject::OpenSubreport() const {
    // Called for its check alone: it raises when this object is not a subreport.
    SubreportName();
    return m_subreport;
}

ReportObject* ReportObjects::Item(int index) const { return itemAt(m_items, index, "ReportObjects"); }

// The definition is not owned here; the compiled report held by Report keeps it valid.
Section::Section(const ReportEngine::SectionDef* def, QObject* parent)
    : QObject(parent), m_def(def), m_objects(new CRAXDRT::ReportObjects(this)) {}

Section* Sections::Item(int index) const { return itemAt(m_items, index, "Sections"); }

Area::Area(const ReportEngine::AreaDef* def, QObject* parent)
    : QObject(parent), m_def(def), m_sections(new CRAXDRT::Sections(this)) {}

Area* Areas::Item(int index) const { return itemAt(m_items, index, "Areas"); }

// ---- parameters --------------------------------------------------------------------------------

ParameterFieldDefinition::ParameterFieldDefinition(Report* report, int index)
    : QObject(report->ParameterFields()), m_report(report), m_index(index) {}

// Looks the definition up by position, so m_index must stay in step with the parameter list that
// build() walked.
const ReportEngine::ParameterDef& ParameterFieldDefinition::def() const { return m_report->definition().parameters[m_index]; }

// Gives the name in formula notation: a parameter called Ano becomes "{?Ano}". ParameterFieldName
// gives the bare name.
QString ParameterFieldDefinition::Name() const { return QStringLiteral("{?%1}").arg(def().name); }
QString ParameterFieldDefinition::ParameterFieldName() const { return def().name; }
QString ParameterFieldDefinition::Prompt() const { return def().prompt; }
int ParameterFieldDefinition::ValueType() const { return int(def().type); }
int ParameterFieldDefinition::NumberOfDefaultValues() const { return def().defaults.size(); }
bool ParameterFieldDefinition::EnableMultipleValues() const { return def().multipleValues; }

// Counts from 1 into the defaults of the definition, which callers cannot change through this
// object.
VBA::Variant ParameterFieldDefinition::GetNthDefaultValue(int n) const {
    const auto& d = def().defaults;
    if (n < 1 || n > d.size())
        VBA::Raise(VBA::errSubscriptOutOfRange, ErrorSource,
                   QStringLiteral("O parâmetro '%1' não tem o valor por defeito %2").arg(def().name, QString::number(n)));
    return d[n - 1];
}

// Counts from 1 into the values added by the caller. After ClearCurrentValueAndRange even 1 is out
// of range until a value is added.
VBA::Variant ParameterFieldDefinition::GetNthCurrentValue(int n) const {
    if (n < 1 || n > int(m_values.size()))
        VBA::Raise(VBA::errSubscriptOutOfRange, ErrorSource,
                   QStringLiteral("O parâmetro '%1' não tem o valor %2").arg(def().name, QString::number(n)));
    return m_values[size_t(n - 1)];
}

void ParameterFieldDefinition::ClearCurrentValueAndRange() {
    m_values.clear();
    m_report->changed();
}

// Adds to the values already present and does not replace them, so a caller wanting exactly one
// value clears first. The value is converted before it is stored, and a failed conversion leaves
// the list and the rendered pages untouched.
void ParameterFieldDefinition::AddCurrentValue(const VBA::Variant& value) {
    VBA::Variant v;
    try {
        v = ReportEngine::convertToValueType(value, def().type);
    } catch (const VBA::Error& e) {
        // Whatever number the conversion raised (overflow, Null and so on), the caller sees 13,
        // with the original description at the end of the text. Null is spelled out separately for
        // the message.
        VBA::Raise(VBA::errTypeMismatch, ErrorSource,
                   QStringLiteral("O valor '%1' não serve para o parâmetro '%2' (%3): %4")
                       .arg(value.isNull() ? QStringLiteral("Null") : VBA::DisplayText(value), def().name,
                            ReportEngine::valueTypeName(def().type), e.Description()));
    }
    m_values.push_back(v);
    m_report->changed();
}

ParameterFieldDefinition* ParameterFieldDefinitions::Item(int index) const {
    return itemAt(m_items, index, "ParameterFields");
}

// ---- export options ----------------------------------------------------------------------------

void ExportOptions::Reset() {
    // Restores fixed values, not the report's own export defaults that build() copies in.
    FormatType = 0;
    DestinationType = 0;
    DiskFileName.clear();
    PDFExportAllPages = true;
    PDFFirstPageNumber = PDFLastPageNumber = 1;
    MailToList.clear();
    MailCcList.clear();
    MailSubject.clear();
    MailMessage.clear();
    ExcelAreaType = 0;
    ExcelUseTabularFormat = false;
    ExcelUseWorksheetFunctions = true;
    ExcelUseConstantColumnWidth = true;
    ExcelMaintainColumnAlignment = false;
    ExcelShowGridlines = false;
    ExcelMaintainRelativeObjectPosition = false;
    ExcelExportPageHeaderAndFooter = false;
}

// ---- report ------------------------------------------------------------------------------------

Report::~Report() = default;

// Valid once build() has set m_compiled, which open() does before it hands the report out.
const ReportEngine::ReportDef& Report::definition() const { return *m_compiled->def; }

QString Report::fileName() const { return m_compiled->def->file; }

// Loading comes first, so a file that cannot be loaded raises before a Report exists. The null
// parent marks a top-level report, where changed() stops climbing.
ReportPtr Report::open(const QString& path) {
    auto compiled = ReportEngine::loadReport(forwardSlashes(path));
    ReportPtr r(new Report());
    r->build(compiled, nullptr);
    return r;
}

void Report::build(std::shared_ptr<const ReportEngine::CompiledReport> compiled, Report* parent) {
    // Has to come first, because the table and parameter objects created below read their data
    // through definition().
    m_compiled = std::move(compiled);
    m_parentReport = parent;
    const ReportEngine::ReportDef& def = *m_compiled->def;
    // Summary and page are copied so that setters can change them; the compiled definition is
    // const and may be shared.
    m_summary = def.summary;
    m_page = def.page;
    m_orientation = def.page.orientation;
    m_paperSize = def.page.paperSize;

    // Must be assigned before the loop, since the DatabaseTable constructor asks the report for
    // Database()->Tables() as its parent. Table t of the definition becomes Item(t + 1).
    m_database = new CRAXDRT::Database(this);
    for (int t = 0; t < def.tables.size(); ++t) m_database->m_tables->m_items.push_back(new DatabaseTable(this, t));

    m_areas = new CRAXDRT::Areas(this);
    // Mirrors the compiled tree level by level. Each new object gets its collection as Qt parent,
    // which deletes it together with the report.
    for (const ReportEngine::CompiledArea& ca : m_compiled->areas) {
        auto* area = new Area(ca.def, m_areas);
        m_areas->m_items.push_back(area);
        for (const ReportEngine::CompiledSection& cs : ca.sections) {
            auto* section = new Section(cs.def, area->Sections());
            area->Sections()->m_items.push_back(section);
            for (const ReportEngine::CompiledObject& co : cs.objects) {
                auto* object = new ReportObject(co.def, section->ReportObjects());
                section->ReportObjects()->m_items.push_back(object);
                if (co.subreport) {
                    ReportPtr sub(new Report());
                    // Builds the nested report the same way, with this report as parent so that a
                    // change inside it also discards the pages rendered here. The object and
                    // m_subreports share the one instance, so settings made through either route
                    // reach the run.
                    sub->build(co.subreport, this);
                    object->m_subreport = sub;
                    m_subreports.push_back(sub);
                }
            }
        }
    }

    m_parameters = new CRAXDRT::ParameterFieldDefinitions(this);
    // The order of the definition is kept, because runInput() passes the values on as a list
    // without names.
    for (int i = 0; i < def.parameters.size(); ++i) m_parameters->m_items.push_back(new ParameterFieldDefinition(this, i));

    m_export = new CRAXDRT::ExportOptions(this);
    // Copied once at build time; later edits and Reset() affect this report's options and not the
    // definition.
    m_export->FormatType = def.exportDefaults.formatType;
    m_export->DestinationType = def.exportDefaults.destinationType;
    m_export->DiskFileName = def.exportDefaults.diskFileName;
    m_export->MailToList = def.exportDefaults.mailToList;
    m_export->MailSubject = def.exportDefaults.mailSubject;
    m_export->MailMessage = def.exportDefaults.mailMessage;
}

// Looks at the direct subreports, ignoring case. A subreport nested inside another has to be
// opened through the one that contains it.
ReportPtr Report::OpenSubreport(const QString& name) const {
    for (const ReportPtr& s : m_subreports)
        if (s->definition().name.compare(name, Qt::CaseInsensitive) == 0) return s;
    VBA::Raise(VBA::errSubscriptOutOfRange, ErrorSource, QStringLiteral("O mapa não tem o sub-mapa '%1'").arg(name));
}

// A containing report's pages include this one's output, so the cache is dropped all the way up to
// the top-level report.
void Report::changed() {
    m_rendered.reset();
    if (m_parentReport) m_parentReport->changed();
}

// Validates before assigning, so a rejected value leaves both the setting and the rendered pages
// as they were.
void Report::setPaperOrientation(int v) {
    if (v != crDefaultPaperOrientation && v != crPortrait && v != crLandscape)
        VBA::Raise(VBA::errInvalidProcedureCall, ErrorSource, QStringLiteral("Orientação de página inválida: %1").arg(v));
    m_orientation = v;
    changed();
}

void Report::setPaperSize(int v) {
    if (v != crDefaultPaperSize && !ReportEngine::isKnownPaperSize(v))
        VBA::Raise(VBA::errInvalidProcedureCall, ErrorSource, QStringLiteral("Tamanho de papel inválido: %1").arg(v));
    m_paperSize = v;
    changed();
}

// Common part of the margin setters: field points at the margin to write. Zero is allowed, and a
// negative value raises before anything is changed.
void Report::setMargin(int* field, int v) {
    if (v < 0) VBA::Raise(VBA::errInvalidProcedureCall, ErrorSource, QStringLiteral("Margem inválida: %1").arg(v));
    *field = v;
    changed();
}

// Replaces the printer and forgets m_printFile. Unlike the paper setters it does not call
// changed(), so pages already rendered are kept.
void Report::SelectPrinter(const QString& driverName, const QString& printerName, const QString& portName) {
    m_page.driverName = driverName;
    m_page.printerName = printerName;
    m_page.portName = portName;
    m_printFile.clear();
}

ReportEngine::PageSetupDef Report::effectivePage() const {
    // Starts from the copy that holds the caller's margins and printer, then settles orientation
    // and paper size. A zero in either means the definition's value: m_orientation 0 with 2 in the
    // definition gives 2.
    ReportEngine::PageSetupDef page = m_page;
    page.orientation = m_orientation ? m_orientation : definition().page.orientation;
    page.paperSize = m_paperSize ? m_paperSize : definition().page.paperSize;
    return page;
}

// Takes a snapshot of the caller's current choices for one run. Parameter values and tables are
// listed in the order of the definition, and each subreport is added by the same method under its
// lower-cased name. Passing the pool down lets main report and subreports share connections.
std::shared_ptr<ReportEngine::RunInput> Report::runInput(const std::shared_ptr<ReportEngine::AdoConnections>& pool) const {
    auto in = std::make_shared<ReportEngine::RunInput>();
    for (const ParameterFieldDefinition* p : m_parameters->m_items) in->parameterValues.push_back(p->currentValues());
    for (const DatabaseTable* t : m_database->m_tables->m_items) {
        // A recordset given by the caller wins, and the connection string is then not even built.
        if (t->recordset()) in->tables.push_back(std::make_shared<ReportEngine::RecordsetTableSource>(t->recordset()));
        else in->tables.push_back(std::make_shared<ReportEngine::AdoTableSource>(pool, t->connectionString()));
    }
    for (const ReportPtr& s : m_subreports) in->subreports.insert(s->definition().name.toLower(), s->runInput(pool));
    in->page = effectivePage();
    in->summary = m_summary;
    return in;
}

// Computes once and returns the same result until changed() clears it. If the run raises, nothing
// is stored and the next call starts again with a new pool.
std::shared_ptr<const ReportEngine::RenderedReport> Report::render() {
    if (!m_rendered) {
        auto pool = std::make_shared<ReportEngine::AdoConnections>();
        m_rendered = ReportEngine::runReport(*m_compiled, *runInput(pool));
    }
    return m_rendered;
}

// Pages already rendered are replayed to the sink, numbered from 0. Otherwise the report runs
// straight into the sink and the result is not stored, so a later render() computes it again.
int Report::streamPages(ReportEngine::PageSink& sink) {
    if (m_rendered) {
        for (int i = 0; i < m_rendered->pageCount(); ++i) sink.page(*m_rendered, i);
        return m_rendered->pageCount();
    }
    auto pool = std::make_shared<ReportEngine::AdoConnections>();
    return ReportEngine::streamReport(*m_compiled, *runInput(pool), sink);
}

void Report::Export(bool prompt) { ReportOutput::Export(*this, prompt); }

void Report::PrintOut(bool prompt, int copies, bool collated, int startPage, int stopPage) {
    ReportOutput::PrintOut(*this, prompt, copies, collated, startPage, stopPage);
}

void Report::PrinterSetup() { ReportOutput::PrinterSetup(*this); }

// Untyped form of OpenSubreport: the result shares ownership with the typed pointer, and an object
// that is not a subreport still raises 438.
std::shared_ptr<QObject> ReportObject::openSubreport() const { return std::static_pointer_cast<QObject>(OpenSubreport()); }

std::shared_ptr<QObject> Application::openReport(const QString& filePath, int openMethod) const {
    return std::static_pointer_cast<QObject>(OpenReport(filePath, openMethod));
}

// openMethod is accepted for callers that pass it but has no effect on how the file is opened.
ReportPtr Application::OpenReport(const QString& filePath, int /*openMethod*/) const { return Report::open(filePath); }

} // namespace CRAXDRT
