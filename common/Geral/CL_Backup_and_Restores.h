#pragma once
// Backup and restore of a SQL Server database over the caller's open data-access object: the
// connection switches to master, then BACKUP or RESTORE runs with the database name and the
// server-side file path bound as parameters. After either operation the connection stays in
// master.
#include <QObject>
#include <QString>
#include <memory>

namespace VeltrixDataAccess { class CDataAccess; }

namespace vex_geral {

class CL_Backup_and_Restores : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::shared_ptr<QObject> LigacaoDados READ ligacaoDadosObject WRITE setLigacaoDadosObject)
    Q_PROPERTY(QString BaseDados MEMBER BaseDados)
    Q_PROPERTY(QString FichBak MEMBER FichBak)
public:
    explicit CL_Backup_and_Restores(QObject* parent = nullptr) : QObject(parent) {}

    // "LIgacão a dados": the open connection to the server that holds the database.
    std::shared_ptr<VeltrixDataAccess::CDataAccess> LigacaoDados;
    // The same, by name: a CDataAccess object (13 for another class), or Nothing.
    std::shared_ptr<QObject> ligacaoDadosObject() const;
    void setLigacaoDadosObject(const std::shared_ptr<QObject>& db);
    QString BaseDados;
    // "Ficheiro de backup": a path as the server sees it.
    QString FichBak;

    // "Realiza o restore da base de dados Indicada". Any failure shows the box and gives False.
    Q_INVOKABLE bool Restore();
    // "Realiza o backup da base de dados indicada": a full backup that replaces the backup sets
    // the file held. Failures reach the caller (91 when LigacaoDados is not set).
    Q_INVOKABLE bool Backups();

private:
    void run(const QString& statement);
};

} // namespace vex_geral
