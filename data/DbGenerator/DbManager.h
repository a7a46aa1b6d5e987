#pragma once
// The company-database manager (vex_DBGenerator.DbManager): connects to a SQL Server, tells
// whether a company database exists, creates it (database, structure from a structure script, or
// both) and drops it. Shows nothing: every failure is raised with the number it had, the source
// "Gestor Base Dados: " + the operation's label and a Portuguese text.
//
// The structure step can run again on a database that has it: an existing table keeps its rows,
// gains the script's missing columns (a NOT NULL one with the default that the script adds later)
// and has its columns' types, sizes and nullability altered to the script's; an index that exists
// is left; a default, check or foreign key whose definition changed is dropped and added again;
// an extended property that exists is updated. Procedures are dropped and created again.
#include "DbScript.h"
#include "SqlGenerator.h"
#include "TableDefinition.h"
#include <QHash>
#include <functional>
#include <QObject>
#include <QString>
#include <memory>

namespace vex_DBGenerator {

enum DbManag_TipoCriacaoBD { tcSoBaseDados = 0, tcSoEstrutura = 1, tcAmbas = 2 };
// Both members are 0, as the type library has them.
enum DbManag_TipoMensagem { tmStatus = 0, tmErro = 0 };

class DbManager : public QObject {
    Q_OBJECT
public:
    DbManager();
    ~DbManager() override;

    // uTipo outside the three kinds: nothing is done and the result is False.
    bool EmpresaCriar(const QString& sPerc, const QString& sNome, const QString& sCatl, int uTipo, bool bDestroiSeExiste);
    bool EmpresaExiste(const QString& sNome);
    bool EmpresaRemover(const QString& sNome);
    bool ServidorLigar(const QString& sServer, const QString& sUser, const QString& sPassword);
    bool ServidorDesligar();

    // The structure step's connection string; values quoted where they need it.
    static QString connectionString(const QString& provider, const QString& server, const QString& database,
                                    const QString& user, const QString& password);

signals:
    // Declared for callers that bind to it; never raised.
    void StatusMessage(int utTipo, long lMsgId, const QString& sMsgTx, bool* bCancel);

private:
    void databaseStep(const QString& sPerc, const QString& sNome, bool bDestroiSeExiste);
    void structureStep(const QString& sNome, const QString& sCatl);
    void bringTable(const oProc& table);
    void bringConstraints(const QString& statement);
    void alterColumn(const QString& table, const QString& column, const QString& sql);
    void inTransaction(const std::function<void()>& work);
    QList<ConstraintDef> constraintsOf(const QString& table);
    struct IndexDef {
        QString name;
        bool unique = false;
        QStringList columns;
    };
    QList<IndexDef> indexesOver(const QString& table, const QString& column);
    QList<QPair<QString, ConstraintDef>> foreignKeysTo(const QString& table, const QString& column);
    static bool isEmptyStatement(const QString& comando);
    void runTolerating(const QString& sql, long nativeError, const QString& fallbackSql = {});

    QString m_server, m_user, m_password;
    QHash<QString, ConstraintDef> m_laterDefaults;   // "table\ncolumn" (lower case) -> its default
    std::unique_ptr<SqlGenerator> m_gen;
    std::unique_ptr<DbScript> m_script;
};

} // namespace vex_DBGenerator
