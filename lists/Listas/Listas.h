#pragma once
// The list window's caller interface: a caller hands over an open connection and an SQL text,
// or an open recordset, and gets back, as text, the first column of the row the user picks in
// the modal list window ("" when the list is empty or the user leaves).
//
// Three ways of use: MostraLista in one call; Lista_Extrai, then Colunas/Grelha, then
// Lista_mostra; rsLista_extrair with the caller's recordset, then rsLista_mostra.
#include "ADODB.h"
#include "GridColumns.h"
#include "SGGrid.h"
#include <QObject>
#include <memory>

namespace vex_listas {

class frmNewList;

// The interface, its members in the order of its entries.
class _Listas {
public:
    virtual ~_Listas() = default;
    virtual ADODB::ConnectionPtr LigacaoBD() const = 0;
    virtual void setLigacaoBD(const ADODB::ConnectionPtr& connection) = 0;
    virtual QString QuestaoSQL() const = 0;
    virtual void setQuestaoSQL(const QString& sql) = 0;
    virtual QString Titulo_Lista() const = 0;
    virtual void setTitulo_Lista(const QString& title) = 0;
    virtual long LarguraJanela() const = 0;
    virtual void setLarguraJanela(long twips) = 0;
    virtual long AlturaJanela() const = 0;
    virtual void setAlturaJanela(long twips) = 0;
    virtual void setNomeDoModelo(const QString& name) = 0;
    virtual QString NomeDoModelo() const = 0;
    virtual void setNaoPermiteExportar(bool value) = 0;
    virtual bool NaoPermiteExportar() const = 0;
    virtual void setLogotipo(const QString& path) = 0;
    virtual QString Logotipo() const = 0;
    virtual QString rsLista_mostra() = 0;
    virtual void rsLista_extrair(const ADODB::RecordsetPtr& rs) = 0;
    virtual DDSharpGridOLEDB2::SGColumns Colunas() = 0;
    virtual void Lista_Extrai() = 0;
    virtual QString Lista_mostra() = 0;
    virtual QString MostraLista() = 0;
    virtual QString Pre_Lista(const QString& Configuracao) = 0;
    virtual DDSharpGridOLEDB2::SGGrid* Grelha() = 0;
};

// The earlier identity of the same interface: the same members in the same order.
class Listas___v0 : public _Listas {};

} // namespace vex_listas

Q_DECLARE_INTERFACE(vex_listas::_Listas, "vex_listas._Listas")
Q_DECLARE_INTERFACE(vex_listas::Listas___v0, "vex_listas.Listas___v0")

namespace vex_listas {

class Listas : public QObject, public Listas___v0 {
    Q_OBJECT
    Q_INTERFACES(vex_listas::_Listas vex_listas::Listas___v0)
    Q_PROPERTY(QObject* LigacaoBD READ ligacaoObject WRITE setLigacaoObject)
    Q_PROPERTY(QString QuestaoSQL READ QuestaoSQL WRITE setQuestaoSQL)
    Q_PROPERTY(QString Titulo_Lista READ Titulo_Lista WRITE setTitulo_Lista)
    Q_PROPERTY(int LarguraJanela READ larguraInt WRITE setLarguraInt)
    Q_PROPERTY(int AlturaJanela READ alturaInt WRITE setAlturaInt)
    Q_PROPERTY(QString NomeDoModelo READ NomeDoModelo WRITE setNomeDoModelo)
    Q_PROPERTY(bool NaoPermiteExportar READ NaoPermiteExportar WRITE setNaoPermiteExportar)
    Q_PROPERTY(QString Logotipo READ Logotipo WRITE setLogotipo)
    Q_CLASSINFO("NaoPermiteExportar",
                "Indica se permite ou nao exportar a informação da Lista. Poer fedeito = false")
public:
    explicit Listas(QObject* parent = nullptr);
    ~Listas() override;

    ADODB::ConnectionPtr LigacaoBD() const override { return m_ligacaoBD; }
    void setLigacaoBD(const ADODB::ConnectionPtr& connection) override { m_ligacaoBD = connection; }
    QString QuestaoSQL() const override { return m_questaoSQL; }
    void setQuestaoSQL(const QString& sql) override { m_questaoSQL = sql; }
    QString Titulo_Lista() const override { return m_titulo; }
    void setTitulo_Lista(const QString& title) override { m_titulo = title; }
    long LarguraJanela() const override { return m_largura; }
    void setLarguraJanela(long twips) override { m_largura = twips; }
    long AlturaJanela() const override { return m_altura; }
    void setAlturaJanela(long twips) override { m_altura = twips; }
    void setNomeDoModelo(const QString& name) override { m_nomeDoModelo = name; }
    QString NomeDoModelo() const override { return m_nomeDoModelo; }
    void setNaoPermiteExportar(bool value) override { m_naoPermiteExportar = value; }
    bool NaoPermiteExportar() const override { return m_naoPermiteExportar; }
    void setLogotipo(const QString& path) override { m_logotipo = path; }
    QString Logotipo() const override { return m_logotipo; }

    Q_INVOKABLE QString rsLista_mostra() override;
    void rsLista_extrair(const ADODB::RecordsetPtr& rs) override;
    // Switches the grid's drawing off and gives its columns. Error 91 without a window.
    DDSharpGridOLEDB2::SGColumns Colunas() override;
    Q_INVOKABLE void Lista_Extrai() override;
    Q_INVOKABLE QString Lista_mostra() override;
    Q_INVOKABLE QString MostraLista() override;
    Q_INVOKABLE QString Pre_Lista(const QString& Configuracao) override;
    // The window's grid. Error 91 without a window.
    DDSharpGridOLEDB2::SGGrid* Grelha() override;

    // Late-bound forms of the members that take or give objects.
    Q_INVOKABLE void rsLista_extrair(QObject* rs);
    QObject* ligacaoObject() const { return m_ligacaoBD.get(); }
    void setLigacaoObject(QObject* connection);

    // The window kept between an extraction and the show that follows it (nullptr otherwise).
    frmNewList* Janela() const { return m_janela.get(); }

private:
    int larguraInt() const { return int(m_largura); }
    void setLarguraInt(int v) { m_largura = v; }
    int alturaInt() const { return int(m_altura); }
    void setAlturaInt(int v) { m_altura = v; }

    QString caption() const;
    // A new window with the size and the SQL text (dropping the one kept before).
    frmNewList& novaJanela();
    void extrairSql();
    frmNewList& janela() const;
    QString mostrarUmaVez();
    QString devolver();

    ADODB::ConnectionPtr m_ligacaoBD;
    QString m_questaoSQL;
    QString m_titulo;
    long m_largura = 0;
    long m_altura = 0;
    QString m_nomeDoModelo;
    bool m_naoPermiteExportar = false;
    QString m_logotipo;
    std::unique_ptr<frmNewList> m_janela;
};

} // namespace vex_listas
