#pragma once
// The formula calculation: reads a stored tint formula for its key (colour, system, origin,
// nuance, varnish type) and works out the grams, millilitres, running totals, percentages and
// sale values for a quantity in kilograms or litres, with or without dilution.
#include "ADODB.h"
#include "Currency.h"
#include "Variant.h"
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace VeltrixDataAccess { class CDataAccess; }

namespace cliMorvela {

class cl_Formula : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString CorRAl READ CorRAl WRITE setCorRAl)
    Q_PROPERTY(QString Sistema_Id READ Sistema_Id WRITE setSistema_Id)
    Q_PROPERTY(QString CorRal_Nome READ CorRal_Nome WRITE setCorRal_Nome)
    Q_PROPERTY(QString Sistema_Nome READ Sistema_Nome WRITE setSistema_Nome)
    Q_PROPERTY(QString Origem_Codigo READ Origem_Codigo WRITE setOrigem_Codigo)
    Q_PROPERTY(QString Origem_Nome READ Origem_Nome WRITE setOrigem_Nome)
    Q_PROPERTY(QString Nuance READ Nuance WRITE setNuance)
    Q_PROPERTY(QString Nuance_Nome READ Nuance_Nome WRITE setNuance_Nome)
    Q_PROPERTY(int TipoDeVerniz READ TipoDeVerniz WRITE setTipoDeVerniz)
    Q_PROPERTY(QString Diluicao READ Diluicao WRITE setDiluicao)
public:
    // Units of CalculaFormula's Tipo.
    enum Unidade : int32_t { Quilos = 0, Litros = 1 };

    explicit cl_Formula(QObject* parent = nullptr);
    ~cl_Formula() override;

    std::shared_ptr<VeltrixDataAccess::CDataAccess> bd() const { return m_bd; }
    void setBd(std::shared_ptr<VeltrixDataAccess::CDataAccess> bd) { m_bd = std::move(bd); }

    QString CorRAl() const { return m_corRal; }
    void setCorRAl(const QString& v) { m_corRal = v; }
    QString Sistema_Id() const { return m_sistemaId; }
    void setSistema_Id(const QString& v) { m_sistemaId = v; }
    QString CorRal_Nome() const { return m_corRalNome; }
    void setCorRal_Nome(const QString& v) { m_corRalNome = v; }
    QString Sistema_Nome() const { return m_sistemaNome; }
    void setSistema_Nome(const QString& v) { m_sistemaNome = v; }
    QString Origem_Codigo() const { return m_origemCodigo; }
    void setOrigem_Codigo(const QString& v) { m_origemCodigo = v; }
    QString Origem_Nome() const { return m_origemNome; }
    void setOrigem_Nome(const QString& v) { m_origemNome = v; }
    QString Nuance() const { return m_nuance; }
    void setNuance(const QString& v) { m_nuance = v; }
    QString Nuance_Nome() const { return m_nuanceNome; }
    void setNuance_Nome(const QString& v) { m_nuanceNome = v; }
    int32_t TipoDeVerniz() const { return m_tipoDeVerniz; }
    void setTipoDeVerniz(int32_t v) { m_tipoDeVerniz = v; }
    QString Diluicao() const { return m_diluicao; }
    void setDiluicao(const QString& v) { m_diluicao = v; }

    // The formula for `Quantidade` kilograms (Tipo 0) or litres (Tipo 1): an in-memory
    // recordset of twelve fields (Linha, Codigo, Descricao, Qtd(g), QtdAcu(g), Vol(ml),
    // VolAcu(ml), Percentagem, Densidade, Preco, Custo, Venda), one row per line, positioned on
    // its last row; nullptr when the key has no lines or the calculation failed (after its box).
    ADODB::RecordsetPtr CalculaFormula(int32_t Tipo, VBA::Currency Quantidade, VBA::Currency& out_QuantidadeTotal,
                                       VBA::Currency& Out_QuantidadeTotalMl, VBA::Currency& out_Custo,
                                       VBA::Currency& out_Densidade, VBA::Currency& out_Venda);
    // A recordset as CalculaFormula gives, open, with its twelve fields and no row.
    static ADODB::RecordsetPtr ResultadoSemLinhas();
    // The formula's lines in ascending Formula_Linha; nullptr after a failed read (after its box).
    ADODB::RecordsetPtr Ler_Recordset();
    // The dilution factor: 333.33 over the running total of the second-last line (1 when the
    // key has no lines). Errors go to the caller.
    void LerFactorDiluicao(double& FactorPigmento);

    // Maintenance of the server copy of the formula tables (vex_Cor_*). Each member shows its
    // own error box and gives the result after an error that its comment names.

    // Copies the formula of varnish type `TipoVerniz` to `NewTipoVerniz`, the last line taking
    // the component `NewCodigoVerniz`, as one transaction. False (after "A nova formula já
    // existe!") when the target has rows already; False after an error, nothing copied.
    bool DuplicaFormula(const QString& Cor, const QString& Sistema, const QString& nuances, const int16_t& TipoVerniz,
                        const QString& Origem, const int16_t& NewTipoVerniz, const QString& NewCodigoVerniz);
    // Counts the base colour and the nuances of a colour into `mensagem`; gives the one row's
    // value when there is exactly one, else the empty text ("" and `mensagem` unchanged after an error).
    QString SeSoExistirUmaNuance(const QString& Sistema, const QString& Origem, const QString& Cor, QString& mensagem);
    // The varnish types in ascending TipoVerniz_Id; nullptr after an error.
    ADODB::RecordsetPtr ListaTiposVerniz_recordset();
    // Pickers through the list window on bd's connection: the picked code, "" when nothing was
    // picked or after an error.
    QString MostraListaDiluições(const QString& Sistema, const QString& Origem, const QString& Cor, const QString& Nuance);
    QString MostraListaNuances(const QString& Sistema, const QString& Origem, const QString& Cor);
    // Deletes the key's lines of every varnish type; False after an error.
    bool RemoveFormula();
    // Replaces the key's lines (varnish type included) by Codigo(i), QtdAc(i), QTD(i), Perc(i),
    // numbered from 0, as one transaction; False after an error, the old formula kept.
    bool addFormula(const QStringList& Codigo, const QList<VBA::Currency>& QtdAc, const QList<VBA::Currency>& QTD,
                    const QList<VBA::Currency>& Perc, const VBA::Variant& volume = {});

    // Declared for callers of the class; they do nothing.
    QString MostraListaOrigens(const QString&, const QString&) { return {}; }
    bool ValidarNuance() { return false; }
    bool ValidarOrigem() { return false; }
    bool ValidarSistema() { return false; }
    bool ValidarCor(const QString&, const QString&) { return false; }
    QString MostraListaBases() { return {}; }
    QString MostraListaCores(const QString&, const QString&) { return {}; }
    QString MostraListaDePigmentos() { return {}; }
    bool ExistePigmento(const QString&, const QString&, VBA::Currency, VBA::Currency, VBA::Currency) { return false; }

private:
    // The density of the product (1 when the key has no lines); `lidas` receives the lines it
    // was worked out from, on their first row, when it could be.
    VBA::Currency CalculaDensidadeProduto(ADODB::RecordsetPtr* lidas = nullptr);
    ADODB::RecordsetPtr lerLinhas(const QString& sql);

    std::shared_ptr<VeltrixDataAccess::CDataAccess> m_bd;
    QString m_corRal, m_sistemaId, m_corRalNome, m_sistemaNome, m_origemCodigo, m_origemNome, m_nuance,
        m_nuanceNome, m_diluicao;
    int32_t m_tipoDeVerniz = 0;
};

} // namespace cliMorvela
