/*
 * Runs the list window for a caller in two stages: an extraction builds a window and fills it with
 * rows, and a show displays it and returns the chosen key. The window is held in m_janela between
 * the stages, so showing or asking for columns without an extraction raises error 91. Returning a
 * key, or finding no rows, drops the window, and each new show needs a new extraction.
 */
#include "Listas.h"
#include "HoldingAdoObjects.h"
#include "VbError.h"
#include "frmNewList.h"

namespace vex_listas {

namespace {
const QString kTeclaEsc = QStringLiteral("teclaESC");

// Trim as the caller's runtime does it: blanks only.
QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' ')) ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' ')) --e;
    // For " ab " the loops stop at b = 1 and e = 3, giving "ab"; a text of blanks only ends with b
    // equal to e and gives "".
    return s.mid(b, e - b);
}
} // namespace

Listas::Listas(QObject* parent) : QObject(parent) {}

Listas::~Listas() = default;

QString Listas::caption() const {
    return trimBlanks(m_titulo).isEmpty() ? QStringLiteral("Lista...") : m_titulo;
}

frmNewList& Listas::novaJanela() {
    // The old window is destroyed before the new one is built, so the two never exist together.
    m_janela.reset();
    m_janela = std::make_unique<frmNewList>();
    m_janela->Janela_Altura = m_altura;
    m_janela->Janela_Largura = m_largura;
    m_janela->Questao = m_questaoSQL;
    return *m_janela;
}

frmNewList& Listas::janela() const {
    if (!m_janela) VBA::Raise(VBA::errObjectVariableNotSet, QStringLiteral("vex_listas"));
    return *m_janela;
}

void Listas::extrairSql() {
    frmNewList& w = novaJanela();
    // The connection must be in place before setModelo, because that call loads the window.
    w.MotorBD = m_ligacaoBD;
    w.setModelo(m_nomeDoModelo);      // the window loads here
    w.setCaption(caption());
    w.extracao();
}

QString Listas::devolver() {
    frmNewList& w = janela();
    if (trimBlanks(w.Chave) == kTeclaEsc) w.Chave.clear();
    // The key is copied first, since the reset destroys the window that holds it.
    const QString key = w.Chave;
    m_janela.reset();
    return key;
}

QString Listas::MostraLista() {
    extrairSql();
    frmNewList& w = *m_janela;
    if (m_naoPermiteExportar) w.DesactivarExportacao();
    if (!w.ExistemLinhas) {
        m_janela.reset();
        return {};
    }
    w.ActTamanho();
    // A picked row whose key is blank shows the list again.
    do {
        w.Grelha->setCol(1);
        w.Mostrar();
    } while (trimBlanks(w.Chave).isEmpty());
    // Leaving the window with teclaESC also ends the loop, as that text is not blank; devolver
    // then turns it into "".
    return devolver();
}

void Listas::Lista_Extrai() { extrairSql(); }

// Unlike MostraLista, this returns a blank key as it is instead of showing the list again.
QString Listas::mostrarUmaVez() {
    frmNewList& w = janela();
    if (!w.ExistemLinhas) {
        m_janela.reset();
        return {};
    }
    // Colunas switches drawing off while the caller adjusts the columns, so it has to be switched
    // on again here.
    w.Grelha->setUpdatesEnabled(true);
    w.Grelha->viewport()->update();
    w.Grelha->setCol(1);
    w.Mostrar();
    return devolver();
}

QString Listas::Lista_mostra() {
    frmNewList& w = janela();
    if (w.ExistemLinhas) {
        w.ActTamanho();
        if (m_naoPermiteExportar) w.DesactivarExportacao();
    }
    return mostrarUmaVez();
}

QString Listas::rsLista_mostra() {
    frmNewList& w = janela();
    if (w.ExistemLinhas) {
        if (m_naoPermiteExportar) w.DesactivarExportacao();
        w.ActTamanho();
    }
    return mostrarUmaVez();
}

void Listas::rsLista_extrair(const ADODB::RecordsetPtr& rs) {
    frmNewList& w = novaJanela();
    w.ImgExterna = m_logotipo;
    w.setCaption(caption());          // the window loads here
    w.Rs_Extracao(rs);
}

void Listas::rsLista_extrair(QObject* rs) {
    if (!rs) VBA::Raise(VBA::errObjectVariableNotSet, QStringLiteral("vex_listas"));
    rsLista_extrair(ADODB::sharedOf<ADODB::Recordset>(rs, QStringLiteral("vex_listas")));
}

void Listas::setLigacaoObject(QObject* connection) {
    m_ligacaoBD = ADODB::sharedOf<ADODB::Connection>(connection, QStringLiteral("vex_listas"));
}

DDSharpGridOLEDB2::SGColumns Listas::Colunas() {
    frmNewList& w = janela();
    w.Grelha->setUpdatesEnabled(false);
    return DDSharpGridOLEDB2::SGColumns(w.Grelha);
}

DDSharpGridOLEDB2::SGGrid* Listas::Grelha() { return janela().Grelha; }

QString Listas::Pre_Lista(const QString&) { return {}; }

} // namespace vex_listas
