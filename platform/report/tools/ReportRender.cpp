// veltrix-report-render: a report template, its data and its parameters to a PDF file.
//
//   veltrix-report-render TEMPLATE.rpt -o OUT.pdf [options]
//     --param NAME=VALUE    a value of parameter NAME (repeat for several values)
//     --database FILE       the Access database of every table, subreports' included
//     --password TEXT       its database password
//     --data TABLE=FILE     rows of TABLE (of the report or a subreport) from a CSV file:
//                           UTF-8, a header line of field names, values in invariant form
//                           (1234.5, 2024-03-31, true); an empty value is Null
//     --locale pt|en        number and date texts (default: the system's)
//     --pages               print the number of pages
#include "PdfAllocator.h"
#include "CRAXDRT.h"
#include "CsvData.h"
#include "Locale.h"
#include "ReportErrors.h"
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace {

// An in-memory recordset of the CSV rows, typed by the table's field list.
ADODB::RecordsetPtr csvRecordset(const ReportEngine::TableDef& table, const QString& file) {
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        VBA::Raise(VBA::errFileNotFound, {}, QStringLiteral("não foi possível abrir %1").arg(file));
    return ReportEngine::readCsvData(table, f);
}

int usage() {
    std::fputs("uso: veltrix-report-render MAPA.rpt -o SAIDA.pdf [--param NOME=VALOR]... [--database FICHEIRO]\n"
               "     [--password TEXTO] [--data TABELA=FICHEIRO.csv]... [--locale pt|en] [--pages]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportEngine::tuneAllocatorForPdf();   // this program writes PDF pages
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString templatePath, output, database, password;
    QList<std::pair<QString, QString>> params, data;
    bool printPages = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        auto pair = [&](QList<std::pair<QString, QString>>& list) {
            const QString v = next();
            const int eq = v.indexOf('=');
            if (eq <= 0) return false;
            list.append({v.left(eq), v.mid(eq + 1)});
            return true;
        };
        if (a == "-o") output = next();
        else if (a == "--param") { if (!pair(params)) return usage(); }
        else if (a == "--data") { if (!pair(data)) return usage(); }
        else if (a == "--database") database = next();
        else if (a == "--password") password = next();
        else if (a == "--pages") printPages = true;
        else if (a == "--locale") {
            const QString l = next();
            if (l == "pt") VBA::Locale::set(VBA::LocaleProfile::portuguese());
            else if (l == "en") VBA::Locale::set(VBA::LocaleProfile::english());
            else return usage();
        } else if (a.startsWith('-') || !templatePath.isEmpty()) return usage();
        else templatePath = a;
    }
    if (templatePath.isEmpty() || output.isEmpty()) return usage();
    try {
        CRAXDRT::Application engine;
        CRAXDRT::ReportPtr report = engine.OpenReport(templatePath);
        // The main report and its subreports, logged on alike.
        std::vector<CRAXDRT::ReportPtr> reports{report};
        for (int a = 1; a <= report->Areas()->Count(); ++a) {
            CRAXDRT::Sections* sections = report->Areas()->Item(a)->Sections();
            for (int s = 1; s <= sections->Count(); ++s) {
                CRAXDRT::ReportObjects* objects = sections->Item(s)->ReportObjects();
                for (int o = 1; o <= objects->Count(); ++o)
                    if (objects->Item(o)->Kind() == CRAXDRT::crSubreportObject) reports.push_back(objects->Item(o)->OpenSubreport());
            }
        }
        for (const CRAXDRT::ReportPtr& r : reports) {
            CRAXDRT::DatabaseTables* tables = r->Database()->Tables();
            for (int t = 1; t <= tables->Count(); ++t) {
                CRAXDRT::DatabaseTable* table = tables->Item(t);
                if (!database.isEmpty()) {
                    table->setLocation(database);
                    table->ConnectionProperties()->Item(QStringLiteral("Database Password"))->setValue(password);
                }
                for (const auto& [name, file] : data)
                    if (name.compare(table->Name(), Qt::CaseInsensitive) == 0)
                        table->SetDataSource(csvRecordset(r->definition().tables[t - 1], file));
            }
        }
        CRAXDRT::ParameterFieldDefinitions* fields = report->ParameterFields();
        for (const auto& [name, value] : params) {
            bool found = false;
            for (int p = 1; p <= fields->Count(); ++p) {
                if (fields->Item(p)->ParameterFieldName().compare(name, Qt::CaseInsensitive) != 0) continue;
                fields->Item(p)->AddCurrentValue(value);
                found = true;
            }
            if (!found) VBA::Raise(VBA::errInvalidProcedureCall, {}, QStringLiteral("o mapa não tem o parâmetro '%1'").arg(name));
        }
        report->ExportOptions()->FormatType = CRAXDRT::crEFTPortableDocFormat;
        report->ExportOptions()->DestinationType = CRAXDRT::crEDTDiskFile;
        report->ExportOptions()->DiskFileName = output;
        report->Export(false);
        if (printPages) std::printf("%d\n", report->render()->pageCount());
    } catch (const VBA::Error& e) {
        std::fprintf(stderr, "Erro %ld: %s\n", e.Number(), e.Description().toUtf8().constData());
        return 1;
    }
    return 0;
}
