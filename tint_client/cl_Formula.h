#pragma once
// The formula calculation: reads a stored tint formula for its key (colour, system, origin,
// nuance, varnish type) and works out the grams, millilitres, running totals, percentages and
// sale values for a quantity in kilograms or litres, with or without dilution.
#include "ADODB.h"
#include "Currency.h"
#include <QObject>
#include <QString>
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
    // The formula's lines in ascending Formula_Linha; nullptr after a failed read (after its box).
    ADODB::RecordsetPtr Ler_Recordset();
    // The dilution factor: 333.33 over the running total of the second-last line (1 when the
    // key has no lines). Errors go to the caller.
    void LerFactorDiluicao(double& FactorPigmento);

private:
    VBA::Currency CalculaDensidadeProduto();
    ADODB::RecordsetPtr lerLinhas(const QString& sql);

    std::shared_ptr<VeltrixDataAccess::CDataAccess> m_bd;
    QString m_corRal, m_sistemaId, m_corRalNome, m_sistemaNome, m_origemCodigo, m_origemNome, m_nuance,
        m_nuanceNome, m_diluicao;
    int32_t m_tipoDeVerniz = 0;
};

} // namespace cliMorvela
