#pragma once
// The listing: a client hands over an open connection and an SQL text (or a recordset it holds),
// a title, the handle of one of its windows and a page orientation; the rows are then shown at
// once as a print preview in a window inside that client window (or on its own for handle 0),
// which lives on until the user closes it. Nothing is returned.
//
// Calling order: ExtraiListagem or Rs_ExtraiListagem, optionally Colunas, then MostraListagem
// or rs_MostraListagem.
#include "ADODB.h"
#include "GridColumns.h"
#include <QObject>
#include <QPointer>

namespace vex_listagem {

class frmNewListagem;

class Listagem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* LigacaoBD READ ligacaoObject WRITE setLigacaoObject)
    Q_PROPERTY(QString QuestaoSQL READ QuestaoSQL WRITE setQuestaoSQL)
    Q_PROPERTY(QString Titulo_ListaGem READ Titulo_ListaGem WRITE setTitulo_ListaGem)
    Q_PROPERTY(qint32 HandelDoPai READ HandelDoPai WRITE setHandelDoPai)
    Q_PROPERTY(int Pagina READ Pagina WRITE setPagina)
public:
    explicit Listagem(QObject* parent = nullptr);
    // A window prepared but never shown ends with the object.
    ~Listagem() override;

    ADODB::ConnectionPtr LigacaoBD() const { return m_ligacaoBD; }
    void setLigacaoBD(const ADODB::ConnectionPtr& connection) { m_ligacaoBD = connection; }
    QString QuestaoSQL() const { return m_questaoSQL; }
    void setQuestaoSQL(const QString& sql) { m_questaoSQL = sql; }
    QString Titulo_ListaGem() const { return m_titulo; }
    void setTitulo_ListaGem(const QString& title) { m_titulo = title; }
    qint32 HandelDoPai() const { return m_handelDoPai; }
    void setHandelDoPai(qint32 hwnd) { m_handelDoPai = hwnd; }
    // 1 prints landscape, anything else portrait.
    int Pagina() const { return m_pagina; }
    void setPagina(int pagina) { m_pagina = qint16(pagina); }

    // The grid's columns of the window held (a new, loaded window when none is).
    DDSharpGridOLEDB2::SGColumns Colunas();
    // Prepares the listing from QuestaoSQL on LigacaoBD; nothing is shown yet. Errors of the
    // query reach the caller.
    Q_INVOKABLE void ExtraiListagem();
    // Accepts a configuration name and does nothing.
    Q_INVOKABLE void ListagemPreConfigurada(QString& Configuracao);
    // Shows the prepared listing as a print preview and returns at once; a listing without rows
    // shows nothing.
    Q_INVOKABLE void MostraListagem();
    Q_INVOKABLE void rs_MostraListagem();
    // Prepares the listing from a recordset the client holds (never with a logo).
    void Rs_ExtraiListagem(const ADODB::RecordsetPtr& rs);
    Q_INVOKABLE void Rs_ExtraiListagem(QObject* rs);

    QObject* ligacaoObject() const { return m_ligacaoBD.get(); }
    void setLigacaoObject(QObject* connection);

    // The window held between an extraction and the show that follows it (nullptr otherwise).
    frmNewListagem* Janela() const { return m_janela; }

private:
    frmNewListagem& novaJanela();
    frmNewListagem& janela();
    QString caption() const;

    ADODB::ConnectionPtr m_ligacaoBD;
    QString m_questaoSQL;
    QString m_titulo;
    qint32 m_handelDoPai = 0;
    qint16 m_pagina = 0;
    QPointer<frmNewListagem> m_janela;
};

} // namespace vex_listagem
