#pragma once
// The report runner: a caller sets the report file, the kind of database and its credentials,
// the destination and the paper and printer options, then runs the report with the parameter
// values in an array (ExecutaMapa), with a recordset as its data (ExecutaMapa_Recordset), or
// through the request window where the user gives the values (AbrirMapa).
//
// Each runner owns one application object of the report engine for its whole life and keeps the
// report it opened last (Mapa). A runner is shared: create it with std::make_shared. The preview
// window keeps the runner (and with it the report and its data) until the user closes it.
#include "ADODB.h"
#include "CRAXDRT.h"
#include "VbError.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace vex_cristal {

class modCrystal : public QObject, public std::enable_shared_from_this<modCrystal> {
    Q_OBJECT
    // NumeroVias: "Número de Vias que serão impressas do mapa".
    Q_CLASSINFO("DefaultProperty", "NumeroVias")
    Q_PROPERTY(QString in_mapa MEMBER in_mapa)
    Q_PROPERTY(int in_TipoAcesso MEMBER in_TipoAcesso)
    Q_PROPERTY(QString in_Servidor MEMBER in_Servidor)
    Q_PROPERTY(QString in_UserId MEMBER in_UserId)
    Q_PROPERTY(QString in_bd MEMBER in_bd)
    Q_PROPERTY(QString in_Password MEMBER in_Password)
    Q_PROPERTY(int in_Destino MEMBER in_Destino)
    Q_PROPERTY(QString In_Pedidos MEMBER In_Pedidos)
    Q_PROPERTY(qint32 Form_Pai MEMBER Form_Pai)
    Q_PROPERTY(qint16 NumeroVias MEMBER NumeroVias)
    Q_PROPERTY(QString FicheiroPDF MEMBER FicheiroPDF)
    Q_PROPERTY(QString emailTo MEMBER emailTo)
    Q_PROPERTY(QString emaiulCC MEMBER emaiulCC)
    Q_PROPERTY(QString emailSubject MEMBER emailSubject)
    Q_PROPERTY(QString emailMessage MEMBER emailMessage)
    Q_PROPERTY(bool PodeMudarImpressora READ PodeMudarImpressora WRITE setPodeMudarImpressora)
    Q_PROPERTY(int in_FormatoPapel READ in_FormatoPapel WRITE setIn_FormatoPapel)
    Q_PROPERTY(int in_OrientacaoPagina READ in_OrientacaoPagina WRITE setIn_OrientacaoPagina)
    Q_PROPERTY(QString in_NomeDaImpressora READ in_NomeDaImpressora WRITE setIn_NomeDaImpressora)
    Q_PROPERTY(bool NaoPermiteImprimir READ NaoPermiteImprimir WRITE setNaoPermiteImprimir)
    Q_PROPERTY(qint32 HandelJanelaPedidos READ HandelJanelaPedidos WRITE setHandelJanelaPedidos)

public:
    enum TipoAcesso : int32_t { Ta_AccessVur = 0, ta_AccessSage = 1, Ta_SQL = 2, ta_odbc = 3, ta_Access = 4 };
    Q_ENUM(TipoAcesso)
    enum TipoVisualizacao : int32_t {
        Tv_Perguntar = 0, Tv_Ecra = 1, Tv_Impressora = 2, tv_PDF = 3, tv_porMail = 4, tv_Excel = 5,
    };
    Q_ENUM(TipoVisualizacao)
    enum FormatoPapel : int32_t { fp_A3 = 8, fp_A4 = 9, fp_A5 = 11 };
    Q_ENUM(FormatoPapel)
    enum OrientacaoFolha : int32_t { of_DefenidaNoMapa = 0, of_Retrato = 1, of_Paisagem = 2 };
    Q_ENUM(OrientacaoFolha)

    modCrystal();
    ~modCrystal() override;

    // ---- public variables: plain values, writing one does nothing else
    QString in_mapa;                 // full path of the report file
    int32_t in_TipoAcesso = Ta_AccessVur;
    QString in_Servidor;             // database server (SQL Server)
    QString in_UserId;               // database user
    QString in_bd;                   // database (SQL Server), database file (Access), data source name (ODBC)
    QString in_Password;             // database password
    int32_t in_Destino = Tv_Perguntar;
    QString In_Pedidos;              // initial values for the request window, separated by "|"
    int32_t Form_Pai = 0;            // window handle of the caller's MDI main window; 0 for none
    int16_t NumeroVias = 0;          // number of copies
    QString FicheiroPDF;             // output file of the PDF and e-mail destinations
    QString emailTo;
    QString emaiulCC;                // kept; no destination reads it
    QString emailSubject;
    QString emailMessage;

    // ---- properties
    // ExecutaMapa shows its preview modal (False on creation). Write only.
    Q_INVOKABLE void setJanelaModal(bool v) { m_janelaModal = v; }
    bool PodeMudarImpressora() const { return m_podeMudarImpressora; }
    void setPodeMudarImpressora(bool v) { m_podeMudarImpressora = v; }
    int32_t in_FormatoPapel() const { return m_formatoPapel; }
    void setIn_FormatoPapel(int32_t v) { m_formatoPapel = v; }
    int32_t in_OrientacaoPagina() const { return m_orientacao; }
    void setIn_OrientacaoPagina(int32_t v) { m_orientacao = v; }
    QString in_NomeDaImpressora() const { return m_nomeImpressora; }
    void setIn_NomeDaImpressora(const QString& v) { m_nomeImpressora = v; }
    bool NaoPermiteImprimir() const { return m_naoPermiteImprimir; }
    void setNaoPermiteImprimir(bool v) { m_naoPermiteImprimir = v; }
    int32_t HandelJanelaPedidos() const { return m_handleJanelaPedidos; }
    void setHandelJanelaPedidos(int32_t v) { m_handleJanelaPedidos = v; }
    CRAXDRT::Application* Crystal() const { return m_crystal.get(); }
    CRAXDRT::ReportPtr Mapa() const { return m_mapaAberto; }

    // ---- runs
    // Runs the report with Parametro(i) (from 1) as the value of the parameter whose prompt comes
    // i-th; element 0 is never read. 0 when done (also when nothing was sent), 1 when it failed
    // (after its box).
    Q_INVOKABLE int16_t ExecutaMapa(QStringList& Parametro, bool MostraMenuImpressora = true);
    // The recordset becomes the data of the report's first table; no database logon. The values
    // of Add_ParametrosRecordset are the parameters'. Always False; errors outside the screen
    // destination reach the caller.
    Q_INVOKABLE bool ExecutaMapa_Recordset(ADODB::RecordsetPtr& rs, bool MostraMenuImpressora = true);
    // Appends a value for ExecutaMapa_Recordset; the list is never emptied. Always False.
    Q_INVOKABLE bool Add_ParametrosRecordset(const QString& Valor);
    // Opens the request window for the report: 0 when the window was opened, the error number
    // when it failed (53 when the report file is missing).
    Q_INVOKABLE int32_t AbrirMapa();
    // The database connection string of the working state.
    Q_INVOKABLE QString ConstroiStringLigacao() const;
    // Fills the working state from the public variables.
    Q_INVOKABLE void TraduzInputs();
    // `texto` with the runner's passwords masked, for the boxes.
    QString semSegredos(const QString& texto) const;

private:
    enum class TipoBd { Nenhum, Access, Sql, Odbc };

    void abreMapa(const QString& caminho);
    void ligaMapa();
    void ligaTabelas(CRAXDRT::Database& bd);
    void preparaImpressora(bool repor);
    void impressoraPredefinidaSeNaoHa();
    void impressoraPedida();
    void imprimeMapa(bool mostraMenu);
    // The PDF, e-mail and Excel destinations; any other sends nothing.
    void exportaFicheiro(int32_t destino);
    // The box "O mapa indicado não existe !" when the report path names no file.
    bool existeMapa() const;
    void mostraPreview(bool modal);
    std::shared_ptr<modCrystal> partilhado();
    void caixaDeFalha(const VBA::Error& e) const;

    std::unique_ptr<CRAXDRT::Application> m_crystal;
    CRAXDRT::ReportPtr m_mapaAberto;
    bool m_janelaModal = false;
    bool m_podeMudarImpressora = false;
    int32_t m_formatoPapel = 0;
    int32_t m_orientacao = 0;
    QString m_nomeImpressora;
    bool m_naoPermiteImprimir = false;
    int32_t m_handleJanelaPedidos = 0;

    // Working state (TraduzInputs).
    QString m_mapa;
    TipoBd m_tipoBd = TipoBd::Nenhum;
    QString m_servidor, m_user, m_bd, m_password;
    int32_t m_destino = Tv_Perguntar;
    // Values of ExecutaMapa_Recordset; position 0 is never read.
    QStringList m_valoresRecordset{QString()};
};

} // namespace vex_cristal
