/*
 * Checks that a report file exists, visits the databases of a report's subreports, and exports a
 * report. The three exports share one path: each writes its choices into the report's own
 * ExportOptions and then hands the report to SaidasMotor::atual(), which reads nothing but the
 * report. The options must therefore be complete before Export is called, and they stay on the
 * report afterwards.
 */
#include "Mapas.h"
#include "CRAXDRT.h"
#include "SaidasMotor.h"
#include <QFileInfo>

namespace ReportRunner {

bool existeMapa(const QString& caminho) {
    // The trim serves the blank test alone; the path is looked up as given. A folder of that name
    // doesn't count as a file.
    if (caminho.trimmed().isEmpty()) return false;
    return QFileInfo(caminho).isFile();
}

void paraCadaSubrelatorio(CRAXDRT::Report& mapa, const std::function<void(CRAXDRT::Database&)>& f) {
    CRAXDRT::Areas* areas = mapa.Areas();
    // The engine's collections count from 1, so each loop runs up to and including Count().
    for (int a = 1; a <= areas->Count(); ++a) {
        CRAXDRT::Sections* seccoes = areas->Item(a)->Sections();
        for (int s = 1; s <= seccoes->Count(); ++s) {
            CRAXDRT::ReportObjects* objectos = seccoes->Item(s)->ReportObjects();
            for (int o = 1; o <= objectos->Count(); ++o) {
                CRAXDRT::ReportObject* objecto = objectos->Item(o);
                // The kind is tested first because only a subreport object can be opened.
                // Subreports are not searched for further ones.
                if (objecto->Kind() != CRAXDRT::crSubreportObject) continue;
                // `sub` holds the subreport while `f` runs, so `f` should not keep the Database
                // reference beyond its call.
                CRAXDRT::ReportPtr sub = objecto->OpenSubreport();
                f(*sub->Database());
            }
        }
    }
}

void exportaPdf(CRAXDRT::Report& mapa, const QString& ficheiro) {
    CRAXDRT::ExportOptions* o = mapa.ExportOptions();
    o->FormatType = CRAXDRT::crEFTPortableDocFormat;
    o->DestinationType = CRAXDRT::crEDTDiskFile;
    o->DiskFileName = ficheiro;
    o->PDFExportAllPages = true;
    SaidasMotor::atual().Export(mapa);
}

void exportaExcel(CRAXDRT::Report& mapa, const QString& ficheiro) {
    CRAXDRT::ExportOptions* o = mapa.ExportOptions();
    o->DestinationType = CRAXDRT::crEDTDiskFile;
    o->DiskFileName = ficheiro;
    o->FormatType = CRAXDRT::crEFTExcel97;
    o->ExcelAreaType = 4;
    o->ExcelUseTabularFormat = true;
    o->ExcelUseWorksheetFunctions = true;
    o->ExcelUseConstantColumnWidth = false;
    o->ExcelMaintainColumnAlignment = true;
    o->ExcelShowGridlines = false;
    o->ExcelMaintainRelativeObjectPosition = true;
    // This setting stays off on the report after the export.
    mapa.setDisplayProgressDialog(false);
    SaidasMotor::atual().Export(mapa);
}

void exportaPorMail(CRAXDRT::Report& mapa, const QString& ficheiro, const QString& para, const QString& assunto,
                    const QString& mensagem) {
    CRAXDRT::ExportOptions* o = mapa.ExportOptions();
    o->DestinationType = CRAXDRT::crEDTEMailMAPI;
    o->DiskFileName = ficheiro;
    o->FormatType = CRAXDRT::crEFTPortableDocFormat;
    o->PDFExportAllPages = true;
    o->DestinationType = CRAXDRT::crEDTEMailMAPI;
    o->MailToList = para;
    o->MailSubject = assunto;
    o->MailMessage = mensagem;
    SaidasMotor::atual().Export(mapa);
}

} // namespace ReportRunner
