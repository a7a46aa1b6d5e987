/*
 * Asks for an output file name through the dialog service and makes sure it has the right
 * extension; an empty string tells the caller to write nothing.
 */
#include "frmBase.h"
#include "Services.h"
#include <QDir>

namespace vex_cristal::frmBase {

namespace {
QString pergunta(const QString& filtro, const QString& extensao) {
    try {
        Ui::FileDialogRequest r;
        // The user's own folder stands for the root of the system drive.
        r.initialDir = QDir::homePath();
        r.filter = filtro;
        const std::optional<QString> nome = Ui::Services::fileDialog().saveFile(r);
        if (!nome || nome->trimmed().isEmpty()) return QString();
        // Compares the last four characters: for ".pdf", "mapa.PDF" is kept, while "mapa" becomes
        // "mapa.pdf" and "mapa.xls" becomes "mapa.xls.pdf".
        if (nome->right(4).compare(extensao, Qt::CaseInsensitive) != 0) return *nome + extensao;
        return *nome;
    } catch (...) {
        return QString();
    }
}
} // namespace

QString getNomePDF() { return pergunta(QStringLiteral("Ficheiro PDF (*.pdf)|*.pdf"), QStringLiteral(".pdf")); }
QString getNomeExcel() { return pergunta(QStringLiteral("Ficheiro Excel (*.xls)|*.xls"), QStringLiteral(".xls")); }

} // namespace vex_cristal::frmBase
