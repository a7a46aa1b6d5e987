#pragma once
// The SQL Server connection settings of a client program, in a group of its settings file: the
// window to edit them (server, login, password, company database, Windows authentication) and the
// readers of the stored values (trimmed).
#include <QObject>
#include <QString>

namespace vex_geral {

class cl_SQLLig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString File_ini MEMBER File_ini)
    Q_PROPERTY(QString PercursoCatalogos MEMBER PercursoCatalogos)
    Q_PROPERTY(QString TituloDaJanela READ TituloDaJanela WRITE setTituloDaJanela)
    Q_PROPERTY(QString GrupoINI READ GrupoINI WRITE setGrupoINI)
    Q_PROPERTY(bool CriarBD READ CriarBD WRITE setCriarBD)
public:
    explicit cl_SQLLig(QObject* parent = nullptr) : QObject(parent) {}

    QString File_ini;
    // The structure script a company database created from the window is built from.
    QString PercursoCatalogos;

    QString TituloDaJanela() const { return m_titulo; }
    void setTituloDaJanela(const QString& v) { m_titulo = v; }
    QString GrupoINI() const { return m_grupo; }
    void setGrupoINI(const QString& v) { m_grupo = v; }
    // "Indica se permite criar a base de dados"
    bool CriarBD() const { return m_criarBD; }
    void setCriarBD(bool v) { m_criarBD = v; }

    // The window, modal; returns when it closes.
    Q_INVOKABLE void MostraJanela();
    Q_INVOKABLE QString Servidor() const;
    Q_INVOKABLE QString User() const;
    Q_INVOKABLE QString password() const;
    Q_INVOKABLE QString BaseDados() const;

private:
    QString readerGroup() const;

    QString m_titulo, m_grupo;
    bool m_criarBD = false;
};

} // namespace vex_geral
