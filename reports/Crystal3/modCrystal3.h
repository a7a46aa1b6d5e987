#pragma once
// The late-bound report runner: it drives the report engine only by name, choosing engine
// version 10 ("CrystalRuntime.Application.10") or 8.5 ("CrystalRuntime.Application.8.5") when it
// runs, and works on windows its caller hands in: the request window, where it builds one field
// per report parameter and which receives the runner in its property "Mapa"; the viewer window
// with its viewer controls "Visu_10" and "Visu_85"; the owner of the viewer window.
//
// Every step is traced with the event Executar (date and time, text). The steps trap their
// errors in the "Erro " box and answer False (ExecutaMapa -1); AbrirMapa, Add_ParametrosRecordset,
// EscolheDestino, QueroSair, Substitui and the properties let their own errors through.
// Passwords are never traced, shown or logged.
#include "ADODB.h"
#include "Variant.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace VeltrixDataAccess { class CDataAccess; }

namespace vex_Cristal3 {

class modCrystal : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString in_Mapa MEMBER in_Mapa)
    Q_PROPERTY(QString NomeDoMapa MEMBER NomeDoMapa)
    Q_PROPERTY(qint32 VersaoCRYSTAL MEMBER VersaoCRYSTAL)
    Q_PROPERTY(QString in_Servidor MEMBER in_Servidor)
    Q_PROPERTY(QString In_NomeBaseDados MEMBER In_NomeBaseDados)
    Q_PROPERTY(QString in_NomeBaseDados_Next MEMBER in_NomeBaseDados_Next)
    Q_PROPERTY(QString in_UserId MEMBER in_UserId)
    Q_PROPERTY(QString in_Password MEMBER in_Password)
    Q_PROPERTY(QObject* in_bd READ in_bdObject WRITE setIn_bdObject)
    Q_PROPERTY(qint32 in_Destino MEMBER in_Destino)
    Q_PROPERTY(QString in_Pedidos READ in_Pedidos WRITE setIn_Pedidos)
    Q_PROPERTY(QObject* JanelaParametros READ JanelaParametros WRITE setJanelaParametros)
    Q_PROPERTY(QObject* JanelaVisualizador READ JanelaVisualizador WRITE setJanelaVisualizador)
    Q_PROPERTY(QObject* FormPai READ FormPai WRITE setFormPai)
    Q_PROPERTY(bool JanelaModal MEMBER JanelaModal)
    Q_PROPERTY(QString in_NomeDaImpressora MEMBER in_NomeDaImpressora)
    Q_PROPERTY(bool PodeMudarImpressora MEMBER PodeMudarImpressora)
    Q_PROPERTY(short NumeroDeVias MEMBER NumeroDeVias)
    Q_PROPERTY(qint32 in_FormatoDoPapel MEMBER in_FormatoDoPapel)
    Q_PROPERTY(qint32 in_OrientacaoPagina MEMBER in_OrientacaoPagina)
    Q_PROPERTY(QString FicheiroPDF MEMBER FicheiroPDF)
    Q_PROPERTY(QString emailTo MEMBER emailTo)
    Q_PROPERTY(QString emailCC MEMBER emailCC)
    Q_PROPERTY(QString emailSubject MEMBER emailSubject)
    Q_PROPERTY(QString emailMessage MEMBER emailMessage)
    Q_PROPERTY(bool NaoPermiteImprimir MEMBER NaoPermiteImprimir)
    Q_PROPERTY(QObject* m_Mapa READ mapaObject)

public:
    enum TipoDeVersaoMapa : int32_t { CrystalReports10 = 0, CrystalReports85 = 1 };
    Q_ENUM(TipoDeVersaoMapa)
    enum TipoVisualizacao : int32_t { tv_Perguntar = 0, Tv_Ecra = 1, tv_Impressora = 2, tv_Pdf = 3, tv_porEmail = 4, tv_Excel = 5 };
    Q_ENUM(TipoVisualizacao)
    enum FormatoPapel : int32_t { fp_A3 = 8, fp_A4 = 9, fp_A5 = 11 };
    Q_ENUM(FormatoPapel)
    enum OrientacaoFolha : int32_t { of_DefinidoNoMapa = 0, of_Retrato = 1, of_Paisagem = 2 };
    Q_ENUM(OrientacaoFolha)
    enum TipoAcesso : int32_t { ta_AccessVur = 0, ta_AccessSage = 1, Ta_SQL = 2, ta_Odbc = 3, ta_Acess = 4 };
    Q_ENUM(TipoAcesso)

    explicit modCrystal(QObject* parent = nullptr);
    ~modCrystal() override;

    // ---- plain stored values
    QString in_Mapa, NomeDoMapa;
    int32_t VersaoCRYSTAL = CrystalReports10;   // any value but 0 is version 8.5
    QString in_Servidor, In_NomeBaseDados, in_NomeBaseDados_Next, in_UserId, in_Password;
    int32_t in_Destino = tv_Perguntar;
    bool JanelaModal = false;
    QString in_NomeDaImpressora;
    bool PodeMudarImpressora = false;
    int16_t NumeroDeVias = 0;
    int32_t in_FormatoDoPapel = 0, in_OrientacaoPagina = 0;
    QString FicheiroPDF, emailTo, emailCC, emailSubject, emailMessage;
    bool NaoPermiteImprimir = false;

    // The caller's data-access object (the caller keeps it).
    QObject* in_bdObject() const;
    void setIn_bdObject(QObject* bd);   // 13 for anything but a data-access object
    QString in_Pedidos() const { return m_pedidos; }
    // A value that is not blank is also split at "|" into the value list (first value at 0).
    void setIn_Pedidos(const QString& v);
    QObject* JanelaParametros() const { return m_janelaParametros; }
    void setJanelaParametros(QObject* janela);   // 13 for anything but a window
    QObject* JanelaVisualizador() const { return m_janelaVisualizador; }
    void setJanelaVisualizador(QObject* janela) { m_janelaVisualizador = janela; }
    QObject* FormPai() const { return m_formPai; }
    void setFormPai(QObject* janela) { m_formPai = janela; }
    QObject* mapaObject() const;
    // The report held open (an object of the engine reached by name).
    const VBA::Variant& m_Mapa() const { return m_mapa; }

    // ---- runs
    Q_INVOKABLE bool AbrirMapa();
    // 0 done, -1 failed (the report missing, the engine not started, the values or the output
    // failed).
    Q_INVOKABLE short ExecutaMapa(QStringList& Parametro, bool MostraMenuImpressora = false);
    // Always False.
    Q_INVOKABLE bool ExecutaMapa_Recordset(QObject* rs, bool MostraMenuImpressora = true);
    bool ExecutaMapa_Recordset(const ADODB::RecordsetPtr& rs, bool MostraMenuImpressora = true);
    // Always False.
    Q_INVOKABLE bool Add_ParametrosRecordset(const QString& Valor);
    Q_INVOKABLE bool CriarFicheioTTX(QObject* rs, const QString& NomeFicheiro);

    // ---- services for the request window
    // The key picked in the list window; "" when nothing was picked or it failed.
    Q_INVOKABLE QString MostraLista(const QString& QuestaoSQL);
    Q_INVOKABLE QString Substitui(const QString& expressao);

    // ---- outputs (values from the request window when the flag is True, else the value list)
    Q_INVOKABLE bool VisualizarEcran(bool PedidosEcran = true);
    Q_INVOKABLE void VisualizarImpressora(bool MostraMenuImpressora = false, bool pPedidosEcran = true);
    Q_INVOKABLE void VisualizarPDF(bool PedidosEcran = true);
    Q_INVOKABLE void VisualizarExcel(bool PedidosEcran = true);
    Q_INVOKABLE void VisualizarEmail(bool PedidosEcran = true);
    // Shows the request window's destination frame and waits for its "destino"; a window closed
    // without a choice gives -1 and the copies asked for.
    Q_INVOKABLE void EscolheDestino(short inNumeroVias, short& outDestino, short& outNumeroVias,
                                    const QString& TituloMapa = QStringLiteral("Escolha destino do Mapa"));
    Q_INVOKABLE void QueroSair();

signals:
    void Executar(const VBA::Date& DataHora, const QString& Descricao);

private:
    void trace(const QString& texto);
    bool versao10() const { return VersaoCRYSTAL == CrystalReports10; }
    template <class F> bool passo(const QString& rotina, F&& f);

    bool pExisteMapa();
    bool pStartCrystal();
    bool pStopCrystal();
    bool pAbrirFicheiroMapa();
    bool pLigaMapaBD();
    bool pIndicarBD(QObject* baseDeDados);
    bool pIndicarBDRecordset(const ADODB::RecordsetPtr& rs);
    void destino(bool mostraMenu);
    bool valores(bool doEcran);
    void ordem();
    bool pCriaCamposEcran();
    bool pAtribuirParametros();
    bool pAtribuirParametrosSemSerDoEcran();
    QString valorDaLinha(int linha);
    QString pedeFicheiro(const QString& filtro);

    QObject* mapa() const;
    QWidget* janela() const;

    QString m_pedidos;
    QPointer<VeltrixDataAccess::CDataAccess> m_bd;
    QPointer<QObject> m_janelaParametros, m_janelaVisualizador, m_formPai;
    std::shared_ptr<QObject> m_aplicacao;
    VBA::Variant m_mapa = VBA::Variant::Nothing();
    QStringList m_parametros;
    QStringList m_parametrosRecordset{QString()};
    QList<int32_t> m_indices;
    QStringList m_tiposCampo;
    QString m_ficheiroParametros;
    QPointer<QWidget> m_janela, m_visualizador;
    bool m_falhou = false;   // a step of the run in hand failed
};

} // namespace vex_Cristal3
