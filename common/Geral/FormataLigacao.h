#pragma once
// Connection strings of the database-access platform for an Access file, SQL Server, an ODBC
// data source or MySQL.
#include <QObject>
#include <QString>

namespace vex_geral {

class FormataLigacao : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DataShape READ DataShape WRITE setDataShape)
    Q_PROPERTY(QString DSN READ DSN WRITE setDSN)
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(QString UserName READ UserName WRITE setUserName)
    Q_PROPERTY(QString NomeBasedados READ NomeBasedados WRITE setNomeBasedados)
    Q_PROPERTY(QString Servidor READ Servidor WRITE setServidor)
    Q_PROPERTY(int TipoLigacao READ TipoLigacao WRITE setTipoLigacao)

public:
    enum TipoServidor : int32_t { Access = 0, sql = 1, Odbc = 2, mySQL = 3 };
    Q_ENUM(TipoServidor)

    explicit FormataLigacao(QObject* parent = nullptr) : QObject(parent) {}

    QString DataShape() const { return m_dataShape; }
    void setDataShape(const QString& v) { m_dataShape = v; }
    QString DSN() const { return m_dsn; }
    void setDSN(const QString& v) { m_dsn = v; }
    QString password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }
    QString UserName() const { return m_userName; }
    void setUserName(const QString& v) { m_userName = v; }
    QString NomeBasedados() const { return m_nomeBasedados; }
    void setNomeBasedados(const QString& v) { m_nomeBasedados = v; }
    QString Servidor() const { return m_servidor; }
    void setServidor(const QString& v) { m_servidor = v; }
    // Any number is kept; kinds outside 0-3 build the empty string.
    int TipoLigacao() const { return m_tipo; }
    void setTipoLigacao(int v) { m_tipo = v; }

    // The string for the current kind. Plain values go in as they are; a value holding ";",
    // "=", a brace, a quote or blanks at either end is quoted by the rules of the string's
    // syntax, so it cannot add or change keywords.
    Q_INVOKABLE QString ConstroiLigacao() const;

private:
    QString m_dataShape, m_dsn, m_password, m_userName, m_nomeBasedados, m_servidor;
    int m_tipo = Access;
};

} // namespace vex_geral
