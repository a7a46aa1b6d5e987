/*
 * Runs database chores on an SQL Server: create, delete, attach, detach and back up, plus a
 * manager window. Each chore passes its work to onServer, which connects with the object's server,
 * user and password, so no connection outlives a call and errors reach the caller. The window
 * makes its own connection.
 */
#include "cl_MsSql.h"
#include "SqlDmo.h"
#include "frmGestor.h"
#include <QToolBar>

namespace vex_MsSql {

namespace {

// One connect, work, disconnect sequence; a failure ends it and the server object goes with it.
template <class F> void onServer(const cl_MsSql& c, F&& work)
{
    SQLDMO::SQLServer server;
    server.Connect(c.Servidor(), c.UserId(), c.UserPassWord());
    work(server);
    server.DisConnect();
}

} // namespace

void cl_MsSql::Gestor()
{
    auto* w = new frmGestor();
    if (w->Ligar(m_servidor, m_userId, m_password)) {
        try {
            w->CarregaArvores();
        } catch (...) {
            // The window has no parent to delete it, so it is freed here before the error goes on.
            delete w;
            throw;
        }
        w->Toolbar()->setEnabled(true);
        w->exec();
    }
    delete w;
}

void cl_MsSql::Apagar_bd(const QString& Nome_bd)
{
    onServer(*this, [&](SQLDMO::SQLServer& s) { s.removeDatabase(Nome_bd); });
}

void cl_MsSql::Attach_bd(const QString& nome, const QString& Nome_bd, const QString& Nome_log)
{
    onServer(*this, [&](SQLDMO::SQLServer& s) {
        // Brackets keep a ";" within a path from splitting the list; a "]" is doubled, so a]b.mdf
        // becomes [a]]b.mdf].
        auto bracket = [](QString p) { return u'[' + p.replace(QStringLiteral("]"), QStringLiteral("]]")) + u']'; };
        s.AttachDB(nome, bracket(Nome_bd) + u';' + bracket(Nome_log));
    });
}

void cl_MsSql::Backup_Database(const QString& nome, const QString& destino)
{
    onServer(*this, [&](SQLDMO::SQLServer& s) {
        SQLDMO::Backup b;
        b.setDatabase(nome);
        b.setFiles(destino);
        // The server's file is replaced (a file of that name on this machine is another file).
        b.setInitialize(true);
        b.SQLBackup(s);
    });
}

void cl_MsSql::DeAttach_bd(const QString& nome)
{
    onServer(*this, [&](SQLDMO::SQLServer& s) { s.DetachDB(nome, true); });
}

void cl_MsSql::Criar_BD(const QString& Nome_bd)
{
    onServer(*this, [&](SQLDMO::SQLServer& s) {
        // The folder is the server's, so the paths are valid there and not necessarily on this
        // machine.
        const QString data = s.SQLDataRoot() + QStringLiteral("\\data\\");
        SQLDMO::Database db;
        db.setName(Nome_bd);
        auto f = std::make_shared<SQLDMO::DBFile>();
        f->setName(Nome_bd);
        f->setPhysicalName(data + Nome_bd + QStringLiteral(".mdf"));
        f->setPrimaryFile(true);
        f->setFileGrowthType(SQLDMO::SQLDMOGrowth_MB);
        f->setFileGrowth(1);
        db.FileGroups(QStringLiteral("Primary")).addFile(f);
        auto l = std::make_shared<SQLDMO::LogFile>();
        l->setName(Nome_bd + QStringLiteral(".log"));
        l->setPhysicalName(data + Nome_bd + QStringLiteral(".ldf"));
        db.addLogFile(l);
        s.addDatabase(db);
    });
}

} // namespace vex_MsSql
