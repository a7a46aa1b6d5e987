/*
 * Creates the database file, then filters and splits the SQL text and runs the statements through
 * the connection that creation returned.
 */
#include "CriaBaseDados.h"
#include "ADODB.h"
#include "Adox.h"
#include "ConnectionString.h"
#include "VbError.h"
#include <QFile>
#include <QRegularExpression>

namespace cliMorvela {

void CriaBaseDados(const QString& ficheiro, const QString& sql) {
    ADODB::ConnectionStringParts partes;
    partes.set(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    partes.set(QStringLiteral("Data Source"), ficheiro);
    // Stays outside the try: if creation fails because the file exists already, the handler below
    // must not delete it.
    ADODB::ConnectionPtr ligacao = ADOX::Catalog::create()->Create(partes.toString());
    try {
        QString texto;
        for (const QString& linha : sql.split(QLatin1Char('\n'))) {
            // Comment lines go before the split, so a ";" ending one cannot cut a statement in
            // two.
            if (!linha.trimmed().startsWith(QLatin1String("--"))) texto += linha + QLatin1Char('\n');
        }
        ligacao->BeginTrans();
        // A ";" inside a line does not split: "VALUES ('a;b');" stays whole.
        static const QRegularExpression fim(QStringLiteral(";[ \\t\\r]*\\n"));
        for (const QString& instrucao : texto.split(fim)) {
            if (!instrucao.trimmed().isEmpty()) ligacao->Execute(instrucao.trimmed(), nullptr, ADODB::adExecuteNoRecords);
        }
        ligacao->CommitTrans();
        ligacao->Close();
    } catch (const VBA::Error&) {
        if (ligacao->inTransaction()) ligacao->RollbackTrans();
        ligacao->Close();
        QFile::remove(ficheiro);
        throw;
    }
}

} // namespace cliMorvela
