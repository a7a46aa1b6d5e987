/*
 * Runs a full backup or a restore of one database. Backups and Restore differ only in their
 * statement and in how they treat failure; the shared path is run, which reads LigacaoDados,
 * BaseDados and FichBak at each call, so all three must be set first. What run throws passes
 * straight through Backups, while Restore turns it into a message box and False.
 */
#include "CL_Backup_and_Restores.h"
#include "DataAccessArg.h"
#include "ADODB.h"
#include "CDataAccess.h"
#include "Services.h"
#include "VbError.h"

namespace vex_geral {

std::shared_ptr<QObject> CL_Backup_and_Restores::ligacaoDadosObject() const { return objectOf(LigacaoDados); }

void CL_Backup_and_Restores::setLigacaoDadosObject(const std::shared_ptr<QObject>& db) {
    LigacaoDados = dataAccessOf(db, QStringLiteral("CL_Backup_and_Restores"));
}

namespace {
const QString kBackupSource = QStringLiteral("vex_geral");

ADODB::ParameterPtr text(const QString& value) {
    // The declared size is the text length but at least 1, since ADO refuses a variable-length
    // parameter of size 0.
    return ADODB::Command::CreateParameter({}, ADODB::adVarWChar, ADODB::adParamInput,
                                           std::max<long>(1, long(value.size())), VBA::Variant(value));
}
} // namespace

void CL_Backup_and_Restores::run(const QString& statement) {
    const QString database = BaseDados.trimmed();
    const QString file = FichBak.trimmed();
    if (!LigacaoDados)
        throw VBA::Error(VBA::errObjectVariableNotSet, kBackupSource, QStringLiteral("Object variable or With block variable not set"));
    ADODB::ConnectionPtr conn;
    LigacaoDados->GetConnection(conn);
    // A data-access object may be set and still yield no connection, so this is tested apart from
    // the object itself.
    if (!conn)
        throw VBA::Error(VBA::errObjectVariableNotSet, kBackupSource, QStringLiteral("Object variable or With block variable not set"));

    auto cmd = ADODB::Command::create();
    cmd->setActiveConnection(conn);
    cmd->setCommandType(ADODB::adCmdText);
    cmd->setCommandTimeout(0);   // a backup takes as long as it takes
    // Detached however the statement ends.
    struct Detach {
        ADODB::CommandPtr c;
        ~Detach() { c->setActiveConnection(nullptr); }
    } detach{cmd};
    // Runs before the parameters are appended, as it has no placeholders. A restore also needs the
    // session out of the database it replaces.
    cmd->setCommandText(QStringLiteral("use master"));
    cmd->Execute();
    cmd->setCommandText(statement);
    // Bound by position: the first ? is the database, the second the file.
    cmd->Parameters()->Append(text(database));
    cmd->Parameters()->Append(text(file));
    cmd->Execute();
}

bool CL_Backup_and_Restores::Backups() {
    run(QStringLiteral("BACKUP DATABASE ? TO DISK = ? WITH INIT"));
    return true;
}

bool CL_Backup_and_Restores::Restore() {
    try {
        run(QStringLiteral("RESTORE DATABASE ? FROM DISK = ?"));
        return true;
    } catch (const VBA::Error&) {
    } catch (const std::exception&) {
    }
    Ui::MsgBox(QStringLiteral("Não foi possivel repor a cópia de segurança !\r\nVerifique se existe mais alguem a utilizar a base de dados"),
               Ui::vbCritical, QStringLiteral("Reposição de base de dados"));
    return false;
}

} // namespace vex_geral
