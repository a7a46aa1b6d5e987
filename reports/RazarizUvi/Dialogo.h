#pragma once
// The report request panel of a host window: given a data-access object (LigacaoBD) and a
// report file (MostraDialogo), it opens the report, builds one row of a label and an input per
// parameter (in prompt order; a date picker, a check box, a combo of the report's default values
// or a text box with its list button), fills the rows from the report's defaults and its
// defaults file, and shows its destination buttons. A button raises ExecutarMapa with the
// destination, the report path and the values (index k for the k-th row, 0 left empty); the
// host runs the report, for instance with Visualizador::VerMapa. A button's error (its own or
// the host's handler's) raises Erros.
//
// Saved properties: every property under its own name, a value equal to its default not kept.
#include "ControlArray.h"
#include "Aparencia.h"
#include "PropertyBag.h"
#include "Variant.h"
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
namespace CRAXDRT { class Application; class Report; }
namespace VeltrixDataAccess { class CDataAccess; }
namespace Vex_campo { class vex_input; }
namespace vexBotoes { class vexBotao; }

namespace RazarizUVI {

class Dialogo : public QWidget, public Ui::PersistentControl, public Aparencia {
    Q_OBJECT
    Q_PROPERTY(qint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(qint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledProperty)
    Q_PROPERTY(short BackStyle READ BackStyle WRITE setBackStyle)
    Q_PROPERTY(short BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(QObject* LigacaoBD READ LigacaoBD WRITE setLigacaoBD)
    Q_PROPERTY(bool ImprimirNaJanela READ ImprimirNaJanela WRITE setImprimirNaJanela)
    Q_PROPERTY(bool Mostra_Botao_Configurar READ Mostra_Botao_Configurar WRITE setMostra_Botao_Configurar)
    Q_PROPERTY(bool Mostra_Botao_Ecra READ Mostra_Botao_Ecra WRITE setMostra_Botao_Ecra)
    Q_PROPERTY(bool Mostra_Botao_Impressora READ Mostra_Botao_Impressora WRITE setMostra_Botao_Impressora)
    Q_PROPERTY(bool Mostra_Botao_PDF READ Mostra_Botao_PDF WRITE setMostra_Botao_PDF)
    Q_PROPERTY(bool Mostra_Botao_Excel READ Mostra_Botao_Excel WRITE setMostra_Botao_Excel)

public:
    static constexpr qint32 CorDeFundo = 15916757;

    explicit Dialogo(QWidget* parent = nullptr);
    ~Dialogo() override;

    // BackColor, ForeColor, Enabled, Font, BackStyle, BorderStyle: see Aparencia.
    using Aparencia::setFont;
    QObject* LigacaoBD() const;
    void setLigacaoBD(QObject* bd);   // 13 for anything but a data-access object
    bool ImprimirNaJanela() const { return m_imprimirNaJanela; }
    void setImprimirNaJanela(bool v) { m_imprimirNaJanela = v; changed("ImprimirNaJanela"); }
    bool Mostra_Botao_Configurar() const { return m_mostra[0]; }
    void setMostra_Botao_Configurar(bool v) { m_mostra[0] = v; changed("Mostra_Botao_Configurar"); }
    bool Mostra_Botao_Ecra() const { return m_mostra[1]; }
    void setMostra_Botao_Ecra(bool v) { m_mostra[1] = v; changed("Mostra_Botao_Ecra"); }
    bool Mostra_Botao_Impressora() const { return m_mostra[2]; }
    void setMostra_Botao_Impressora(bool v) { m_mostra[2] = v; changed("Mostra_Botao_Impressora"); }
    bool Mostra_Botao_PDF() const { return m_mostra[3]; }
    void setMostra_Botao_PDF(bool v) { m_mostra[3] = v; changed("Mostra_Botao_PDF"); }
    bool Mostra_Botao_Excel() const { return m_mostra[4]; }
    void setMostra_Botao_Excel(bool v) { m_mostra[4] = v; changed("Mostra_Botao_Excel"); }

    Q_INVOKABLE void Refresh() {}
    // Opens the report and shows its rows: False when the file is missing (Erros 1) or the report
    // can't be opened (Erros with the error). A second call replaces the rows of the first.
    Q_INVOKABLE bool MostraDialogo(QString& NomeMapa);
    // Fills the rows with their default values again.
    Q_INVOKABLE void PreencheCamposEcran();
    Q_INVOKABLE QString Substitui(const QString& expressao);
    Q_INVOKABLE QString FuncoesData(const QString& Valor);

    void InitProperties() override;
    void ReadProperties(const Ui::PropertyBag& bag) override;
    void WriteProperties(Ui::PropertyBag& bag) const override;

    // The panel's parts, for the host's tests.
    QFrame* moldura() const { return m_moldura; }
    QFrame* frameBotoes() const { return m_frameBotoes; }
    Ui::ControlArray<QLabel>& lblCampo() { return *m_lbl; }
    Ui::ControlArray<Vex_campo::vex_input>& txtCampo() { return *m_txt; }
    Ui::ControlArray<QCheckBox>& chkCampo() { return *m_chk; }
    Ui::ControlArray<QComboBox>& Combo() { return *m_combo; }
    Ui::ControlArray<QDateEdit>& dtCampo() { return *m_dt; }
    Ui::ControlArray<vexBotoes::vexBotao>& Lista() { return *m_lista; }
    vexBotoes::vexBotao* botao(int destino) const;   // -1 Sair, 0 ecrã, 1 impressora, 2 PDF, 3 Excel, 4 configurar
    QString tipoDoCampo(int k) const { return m_tipos.value(k); }

signals:
    void ExecutarMapa(qint32& Destino, QString& NomeDoMapa, VBA::VariantArray& ParametrosMapa);
    void Erros(QString& DescricaoErro, short& NumeroErro);
    void InformacaoMapa(QString& Titulo, QString& Autor, QString& Comentarios, QString& assunto);
    void TamanhoJanela(qint32& Altura, qint32& Largura);
    void PropertyChanged(const QString& name);

private:
    void changed(const char* name) { emit PropertyChanged(QString::fromLatin1(name)); }
    void mudou(const char* nome) override { changed(nome); }
    bool AbrirMapa(const QString& NomeMapa);
    void erro(const QString& descricao, long numero);
    void protegido(const QString& funcao, const std::function<void()>& f);
    void removeLinhas();
    void CriaCamposEcran();
    VBA::VariantArray LeCamposEcran();
    void destino(int d);
    void lista(int k);
    QString valorDaLinha(int linha);
    void aplicaBotoes();

    std::shared_ptr<VeltrixDataAccess::CDataAccess> m_bd;
    bool m_imprimirNaJanela = false;
    bool m_mostra[5] = {true, true, true, true, true};

    std::unique_ptr<CRAXDRT::Application> m_aplicacao;
    std::shared_ptr<CRAXDRT::Report> m_mapa;
    QString m_nomeDoMapa, m_ficheiroDefeitos;
    QList<int32_t> m_ordem;
    QStringList m_tipos;

    QFrame* m_moldura;
    QFrame* m_frameBotoes;
    Ui::ControlArray<QLabel>* m_lbl;
    Ui::ControlArray<Vex_campo::vex_input>* m_txt;
    Ui::ControlArray<QCheckBox>* m_chk;
    Ui::ControlArray<QComboBox>* m_combo;
    Ui::ControlArray<QDateEdit>* m_dt;
    Ui::ControlArray<vexBotoes::vexBotao>* m_lista;
    vexBotoes::vexBotao *m_ecran, *m_impressora, *m_pdf, *m_excel, *m_conf, *m_sair;
};

} // namespace RazarizUVI
