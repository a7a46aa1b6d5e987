/*
 * Produces a listing in a window from properties set beforehand. Each extraction deletes the
 * window still held, creates a new one and fills it from the stored connection and query, or from
 * a recordset passed in. Showing comes last: it gives the window up, or deletes it when it has no
 * rows. Until then the column access works on that same window.
 */
#include "Listagem.h"
#include "frmNewListagem.h"
#include "HoldingAdoObjects.h"

namespace vex_listagem {

namespace {
const QString kSource = QStringLiteral("vex_listagem");
}

Listagem::Listagem(QObject* parent) : QObject(parent) {}

Listagem::~Listagem() { delete m_janela.data(); }

void Listagem::setLigacaoObject(QObject* connection) {
    m_ligacaoBD = ADODB::sharedOf<ADODB::Connection>(connection, kSource);
}

QString Listagem::caption() const {
    // Only the test trims: a title of two spaces gives the default, while " A " is returned with
    // its spaces.
    return m_titulo.trimmed().isEmpty() ? QStringLiteral("Listagem...") : m_titulo;
}

frmNewListagem& Listagem::novaJanela() {
    delete m_janela.data();
    m_janela = new frmNewListagem();
    return *m_janela;
}

frmNewListagem& Listagem::janela() {
    if (!m_janela) m_janela = new frmNewListagem();
    return *m_janela;
}

void Listagem::ExtraiListagem() {
    frmNewListagem& w = novaJanela();
    w.MotorBD = m_ligacaoBD;
    w.Questao = m_questaoSQL;
    w.Form_Pai = m_handelDoPai;
    w.OrPagina = m_pagina;
    w.setCaption(caption());          // the window loads here
    w.extracao();
}

void Listagem::Rs_ExtraiListagem(const ADODB::RecordsetPtr& rs) {
    frmNewListagem& w = novaJanela();
    w.Form_Pai = m_handelDoPai;
    w.OrPagina = m_pagina;
    w.setCaption(caption());
    w.rs_Extraccao(rs);
}

void Listagem::Rs_ExtraiListagem(QObject* rs) {
    if (!rs) VBA::Raise(VBA::errObjectVariableNotSet, kSource);
    Rs_ExtraiListagem(ADODB::sharedOf<ADODB::Recordset>(rs, kSource));
}

DDSharpGridOLEDB2::SGColumns Listagem::Colunas() {
    frmNewListagem& w = janela();
    w.carregar();
    return DDSharpGridOLEDB2::SGColumns(w.Grelha);
}

void Listagem::ListagemPreConfigurada(QString&) {}

void Listagem::MostraListagem() {
    frmNewListagem* w = &janela();
    m_janela = nullptr;               // a shown window lives on by itself
    if (!w->ExistemLinhas) {
        delete w;
        return;
    }
    // m_janela no longer points at the window, so if showing throws, this is the last place that
    // can delete it.
    try {
        w->Mostrar();
    } catch (...) {
        delete w;
        throw;
    }
}

void Listagem::rs_MostraListagem() { MostraListagem(); }

} // namespace vex_listagem
