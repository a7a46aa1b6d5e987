#pragma once
// The SQL Server administration class: a server, a login and its password, then the administration
// window (Gestor) or one database operation without a window. Each operation connects its own
// server object, works and lets it go; failures reach the caller as the server objects raise them
// (number and description), with nothing undone.
#include <QObject>
#include <QString>

namespace vex_MsSql {

class cl_MsSql : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Servidor READ Servidor WRITE setServidor)
    Q_PROPERTY(QString UserId READ UserId WRITE setUserId)
    Q_PROPERTY(QString UserPassWord READ UserPassWord WRITE setUserPassWord)
public:
    explicit cl_MsSql(QObject* parent = nullptr) : QObject(parent) {}

    QString Servidor() const { return m_servidor; }
    void setServidor(const QString& v) { m_servidor = v; }
    QString UserId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    QString UserPassWord() const { return m_password; }
    void setUserPassWord(const QString& v) { m_password = v; }

    // "Gestão de Base de dados SQL": the administration window, modal; nothing when the
    // connection fails (the window has said why).
    Q_INVOKABLE void Gestor();
    // "Remova uma base de dados do servidor": drops the database and its files, no question asked.
    Q_INVOKABLE void Apagar_bd(const QString& Nome_bd);
    // Attaches `nome` from its data and log files.
    Q_INVOKABLE void Attach_bd(const QString& nome, const QString& Nome_bd, const QString& Nome_log);
    // Full backup of `nome` into the server file `destino`, which then holds this backup alone.
    Q_INVOKABLE void Backup_Database(const QString& nome, const QString& destino);
    // Detaches `nome` (statistics updated first); its files stay.
    Q_INVOKABLE void DeAttach_bd(const QString& nome);
    // "Criar uma base de dados nos locais por defeito do servidor SQL": <root>\data\<name>.mdf and .ldf.
    Q_INVOKABLE void Criar_BD(const QString& Nome_bd);

private:
    QString m_servidor, m_userId, m_password;
};

} // namespace vex_MsSql
