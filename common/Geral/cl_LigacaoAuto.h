#pragma once
// The automatic configuration of a new installation: finds the ERP below the folder that stands
// for drive C:, writes the ERP and SQL Server settings into `Ficheiro_ini`, creates or completes
// the company database from the structure script `BD_Catalogo` and fills it from the
// default-values script. The user confirms the ERP installation found (frmProc) and gives the
// server and the "sa" password (frmServidor); a cancel tells the user to configure by hand.
//
// The ERP's default login and password come from the library's settings file (the setting
// VELTRIX_GERAL_SETTINGS, else vex_geral.ini in the program folder): key "AcessoPorDefeito" of
// section "Api Next", scrambled.
#include <QObject>
#include <QString>

namespace vex_geral {

class cl_LigacaoAuto : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ValoresPorDefeito MEMBER m_valores)
    Q_PROPERTY(bool Terminou MEMBER m_terminou)
    Q_PROPERTY(QString BD_Catalogo MEMBER m_catalogo)
    Q_PROPERTY(QString Ficheiro_ini MEMBER m_ini)
public:
    explicit cl_LigacaoAuto(QObject* parent = nullptr) : QObject(parent) {}

    QString ValoresPorDefeito() const { return m_valores; }
    void setValoresPorDefeito(const QString& v) { m_valores = v; }
    bool Terminou() const { return m_terminou; }
    void setTerminou(bool v) { m_terminou = v; }
    QString BD_Catalogo() const { return m_catalogo; }
    void setBD_Catalogo(const QString& v) { m_catalogo = v; }
    QString Ficheiro_ini() const { return m_ini; }
    void setFicheiro_ini(const QString& v) { m_ini = v; }

    // Runs the configuration and returns when it ends: always False; Terminou tells that it
    // ended. Errors of the settings file or of the default-values script reach the caller, with
    // Terminou still False.
    Q_INVOKABLE bool Criar_Conf_Automatica();

    // The library's settings file and its default ERP access ("" when missing).
    static QString FicheiroDaBiblioteca();
    static QString AcessoPorDefeito();

private:
    bool CriaBaseDadosEmpresa();
    void ExecutaValoresPorDefeito();
    void manual();

    QString m_valores, m_catalogo, m_ini;
    bool m_terminou = false;
};

} // namespace vex_geral
