/*
 * Runs a Crystal report from opening to output through late-bound calls on the engine's objects. A
 * run checks the file, creates the engine, opens the report, connects its tables or a recordset,
 * fills the parameters and produces one output. Values come either from a list passed by the
 * caller or from a request window that is built from the report's parameters. Most steps run
 * inside a common wrapper that turns an error into a message box, a false result and a failure
 * flag. The two value paths share the prompt order of the parameters; for the window, the fields
 * must be created first, as that step also records which kind of control holds each value.
 */
#include "modCrystal3.h"
#include "CDataAccess.h"
#include "Caixas.h"
#include "Controlos.h"
#include "CrystalTools.h"
#include "Defeitos.h"
#include "Extender.h"
#include "Impressoras.h"
#include "LateBound.h"
#include "Mapas.h"
#include "Ordenador.h"
#include "Registry.h"
#include "Services.h"
#include "Valores.h"
#include "VbError.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <exception>

namespace vex_Cristal3 {
namespace {

const QString kFonteCristal3 = QStringLiteral("vex_Cristal3.modCrystal");

// The object a late-bound result holds; 91 for Nothing.
QObject* objectoDe(const VBA::Variant& v) {
    QObject* o = LateBound::ObjectOf(v);
    if (!o) VBA::Raise(VBA::errObjectVariableNotSet, kFonteCristal3);
    return o;
}
// Raises 91 when the member is Nothing, so chains such as report, Database, Tables need no checks
// between the calls.
QObject* membroObjecto(QObject* o, const char* nome) { return objectoDe(LateBound::Get(o, QString::fromLatin1(nome))); }
int contagemDe(QObject* colecao) { return VBA::CLng(LateBound::Get(colecao, QStringLiteral("Count"))); }
// The key may be a number counted from 1 or a name, as with the connection properties.
QObject* itemDe(QObject* colecao, const VBA::Variant& i) { return objectoDe(LateBound::Call(colecao, QStringLiteral("Item"), {i})); }

// Waits while `espera` says so, letting the interface process its messages; `aCada` runs on
// every pass. An error of either ends the wait and is raised here, never inside the event loop.
void esperaEnquanto(const std::function<bool()>& espera, const std::function<void()>& aCada = {}) {
    // A wait that is already over never enters the loop, and then aCada does not run at all.
    if (!espera()) return;
    QEventLoop ciclo;
    QTimer relogio;
    relogio.setInterval(20);
    std::exception_ptr falha;
    // Qt does not support exceptions leaving a slot, so an error is kept in falha, the loop is
    // left normally and the error is raised again after exec().
    QObject::connect(&relogio, &QTimer::timeout, &ciclo, [&] {
        // A tick that still arrives after the failure must not call either function again.
        if (falha) return;
        try {
            // Runs before the test, so it also runs on the pass that ends the wait.
            if (aCada) aCada();
            if (!espera()) ciclo.quit();
        } catch (...) {
            falha = std::current_exception();
            relogio.stop();
            ciclo.quit();
        }
    });
    relogio.start();
    ciclo.exec();
    if (falha) std::rethrow_exception(falha);
}

} // namespace

modCrystal::modCrystal(QObject* parent) : QObject(parent) {}

modCrystal::~modCrystal() = default;

QObject* modCrystal::in_bdObject() const { return m_bd.data(); }

void modCrystal::setIn_bdObject(QObject* bd) {
    auto* dados = qobject_cast<VeltrixDataAccess::CDataAccess*>(bd);
    // Null is accepted and clears the database. An object of another class raises an error before
    // m_bd changes, so the earlier database stays.
    if (bd && !dados) VBA::Raise(VBA::errTypeMismatch, kFonteCristal3);
    m_bd = dados;
}

void modCrystal::setIn_Pedidos(const QString& v) {
    m_pedidos = v;
    // The list split here starts at index 0: "A|B" gives "A" at 0 and "B" at 1. A blank text
    // leaves the earlier values in place.
    if (!v.trimmed().isEmpty()) m_parametros = v.split(QLatin1Char('|'));
}

void modCrystal::setJanelaParametros(QObject* janela) {
    auto* w = qobject_cast<QWidget*>(janela);
    // Null or a top-level window is accepted; a widget inside another window is a type mismatch.
    // AbrirMapa and EscolheDestino rely on this when they cast the object back to a widget.
    if (janela && (!w || !w->isWindow())) VBA::Raise(VBA::errTypeMismatch, kFonteCristal3);
    m_janelaParametros = janela;
}

// Gives null while no report is open, whereas mapa() raises 91, so the steps of a run use mapa().
QObject* modCrystal::mapaObject() const { return m_mapa.isObject() ? LateBound::ObjectOf(m_mapa) : nullptr; }
QObject* modCrystal::mapa() const { return objectoDe(m_mapa); }
QWidget* modCrystal::janela() const {
    // m_janela is set by AbrirMapa and EscolheDestino; outside their use of the window, asking for
    // it is an error.
    if (!m_janela) VBA::Raise(VBA::errObjectVariableNotSet, kFonteCristal3);
    return m_janela;
}

void modCrystal::trace(const QString& texto) { emit Executar(VBA::Now(), texto); }

// Runs one step and gives back its result. An error is shown in a box titled with rotina, sets
// m_falhou and makes the result false, so nothing of these two kinds reaches the caller. Steps may
// be nested: the inner one shows its own error and the outer one sees just the false. A step that
// returns false without an error leaves m_falhou as it was.
template <class F> bool modCrystal::passo(const QString& rotina, F&& f) {
    auto caixa = [&](long numero, QString descricao) {
        // A password an error text might carry is never shown.
        m_falhou = true;
        Ui::ShowError(VBA::Error(numero, kFonteCristal3, ReportRunner::semPassword(descricao, {in_Password})), rotina,
                      Ui::vbOKOnly);
    };
    try {
        return f();
    } catch (const VBA::Error& e) {
        caixa(e.Number(), e.Description());
    } catch (const std::exception& e) {
        caixa(VBA::errInvalidProcedureCall, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// ---- engine, opening, logon

bool modCrystal::pExisteMapa() {
    return passo(QStringLiteral("Na função pExisteMapa do clCristal2010"), [&] {
        trace(QStringLiteral("Verificar existência do mapa ->") + NomeDoMapa);
        if (ReportRunner::existeMapa(in_Mapa)) {
            trace(QStringLiteral("Mapa Existe"));
            return true;
        }
        // A missing report is told to the user here and gives false without an error, so m_falhou
        // is not touched.
        Ui::MsgBox(QStringLiteral("A configuração indicada não existe!") + ReportRunner::CrLf + NomeDoMapa, Ui::vbCritical,
                   QString());
        trace(QStringLiteral("Mapa não existe"));
        return false;
    });
}

bool modCrystal::pStartCrystal() {
    return passo(QStringLiteral("Na função pStartCrystal do modCrystal"), [&] {
        // The old engine is let go before the new one is created; if creation fails, m_aplicacao
        // stays empty and pAbrirFicheiroMapa raises 91 instead of using a stale engine.
        m_aplicacao.reset();
        m_aplicacao = Registry::CreateObject(versao10() ? QStringLiteral("CrystalRuntime.Application.10")
                                                        : QStringLiteral("CrystalRuntime.Application.8.5"));
        trace(versao10() ? QStringLiteral("Instancia runtime crystal reports versão 10")
                         : QStringLiteral("Instancia runtime crystal reports versão 8.5"));
        return true;
    });
}

bool modCrystal::pStopCrystal() {
    return passo(QStringLiteral("Na função pStopCrystal do modCrystal"), [&] {
        // Lets go of the application alone; m_mapa keeps its value until pAbrirFicheiroMapa next
        // clears it.
        m_aplicacao.reset();
        return true;
    });
}

bool modCrystal::pAbrirFicheiroMapa() {
    return passo(QStringLiteral("Na função pAbrirFicheiroMapa do modCrystal"), [&] {
        // Cleared first so that a failed opening leaves no earlier report behind: mapa() then
        // raises 91 rather than filling or printing the wrong one.
        m_mapa = VBA::Variant::Nothing();
        trace(QStringLiteral("Abrir Mapa"));
        if (!m_aplicacao) VBA::Raise(VBA::errObjectVariableNotSet, kFonteCristal3);
        m_mapa = LateBound::Call(m_aplicacao.get(), QStringLiteral("OpenReport"), {in_Mapa});
        // A path under three characters ends the step before the name of the defaults file is
        // derived from it. The report has already been stored in m_mapa by then.
        if (in_Mapa.size() < 3) VBA::Raise(VBA::errInvalidProcedureCall, kFonteCristal3);
        m_ficheiroParametros = ReportRunner::ficheiroDefeitos(in_Mapa);
        trace(QStringLiteral("Ficheiro de parametros ->") + m_ficheiroParametros);
        return true;
    });
}

bool modCrystal::pLigaMapaBD() {
    return passo(QStringLiteral("Na função pLigaMapaBD do modCrystal"), [&] {
        trace(QStringLiteral("Inicio de atribuição da base de dados ao mapa"));
        // The main report's tables come first, then those of its subreports. A table that does not
        // connect gets its box inside pIndicarBD and the walk goes on to the next database.
        pIndicarBD(membroObjecto(mapa(), "Database"));
        trace(QStringLiteral("Atribuir a base de dados aos subreports"));
        QObject* areas = membroObjecto(mapa(), "Areas");
        // Subreports are reached by walking areas, sections and report objects, three collections
        // that all count from 1.
        for (int a = 1, na = contagemDe(areas); a <= na; ++a) {
            QObject* seccoes = membroObjecto(itemDe(areas, a), "Sections");
            for (int s = 1, ns = contagemDe(seccoes); s <= ns; ++s) {
                QObject* objectos = membroObjecto(itemDe(seccoes, s), "ReportObjects");
                for (int o = 1, no = contagemDe(objectos); o <= no; ++o) {
                    QObject* obj = itemDe(objectos, o);
                    // Objects of kind 5 are the ones opened as subreports; the rest have no
                    // database to connect.
                    if (VBA::CLng(LateBound::Get(obj, QStringLiteral("Kind"))) != 5) continue;
                    const VBA::Variant sub = LateBound::Call(obj, QStringLiteral("OpenSubreport"));
                    pIndicarBD(membroObjecto(objectoDe(sub), "Database"));
                }
            }
        }
        trace(QStringLiteral("Fim de atribuir a base de dados aos subreports"));
        return true;
    });
}

bool modCrystal::pIndicarBD(QObject* baseDeDados) {
    // Kept apart from the step's own result because a table that fails its test does not stop the
    // loop. The method gives true when no error was raised and all the tables passed: with three
    // tables and the second failing, the third is still connected and the result is false.
    bool ligadas = true;
    const bool feito = passo(QStringLiteral("Na função pIndicarBD do modCrystal"), [&] {
        trace(QStringLiteral("Inicio de ligação das tabelas da base de dados as tabelas do mapa"));
        QObject* tabelas = membroObjecto(baseDeDados, "Tables");
        for (int t = 1, n = contagemDe(tabelas); t <= n; ++t) {
            QObject* tabela = itemDe(tabelas, t);
            const QString nome = VBA::CStr(LateBound::Get(tabela, QStringLiteral("Name")));
            // The suite's own tables ("vex...") stay on the main database; the others read the second.
            QString bd = In_NomeBaseDados;
            // Letter case does not matter, so "VEXTabela" stays on the main database just as
            // "vextabela" does. With a blank second database all tables use the main one.
            if (!in_NomeBaseDados_Next.trimmed().isEmpty() && !nome.toLower().startsWith(QStringLiteral("vex")))
                bd = in_NomeBaseDados_Next;
            // Stays null for 8.5, and the error text below uses that to know whether there are
            // properties to read.
            QObject* propriedades = nullptr;
            if (versao10()) {
                propriedades = membroObjecto(tabela, "ConnectionProperties");
                const std::pair<const char*, QString> itens[] = {
                    {"Provider", QStringLiteral("SQLOLEDB")}, {"Data Source", in_Servidor}, {"User ID", in_UserId},
                    {"Password", in_Password}, {"Initial Catalog", bd}};
                // The properties are found by name, and all are set before TestConnectivity tries
                // the table with them.
                for (const auto& [chave, valor] : itens)
                    LateBound::Set(itemDe(propriedades, QString::fromLatin1(chave)), QStringLiteral("Value"), valor);
            } else {
                // Version 8.5 takes the same logon in one call, where the order counts: server,
                // database, user, password.
                LateBound::Call(tabela, QStringLiteral("SetLogOnInfo"), {in_Servidor, bd, in_UserId, in_Password});
            }
            if (!VBA::CBool(LateBound::Call(tabela, QStringLiteral("TestConnectivity")))) {
                QString detalhe;
                // The server shown is read back from the table, so it is what the engine holds.
                // With 8.5 the box has no server or table lines.
                if (propriedades)
                    detalhe = QStringLiteral("Servidor:") +
                              VBA::CStr(LateBound::Get(itemDe(propriedades, QStringLiteral("Data Source")),
                                                       QStringLiteral("Value"))) +
                              ReportRunner::CrLf + QStringLiteral("Tabela:") + nome;
                Ui::MsgBox(QStringLiteral("Erro na ligação a base de dados") + ReportRunner::CrLf + detalhe, Ui::vbCritical,
                           QString());
                ligadas = false;
            }
        }
        trace(QStringLiteral("Fim de ligação das tabelas da base de dados as tabelas do mapa"));
        return true;
    });
    return feito && ligadas;
}

bool modCrystal::pIndicarBDRecordset(const ADODB::RecordsetPtr& rs) {
    return passo(QStringLiteral("Na função pIndicarBDRecordset do modCrystal"), [&] {
        trace(QStringLiteral("Ligar o mapa a base de dados"));
        // The recordset feeds table 1 of the main report; other tables and subreports are not
        // touched here.
        QObject* tabela = itemDe(membroObjecto(membroObjecto(mapa(), "Database"), "Tables"), 1);
        LateBound::Call(tabela, QStringLiteral("SetPrivateData"), {3, VBA::Variant::fromObject(rs)});
        return true;
    });
}

// ---- runs

bool modCrystal::AbrirMapa() {
    trace(QStringLiteral("Inicio Abre Mapa"));
    if (!pExisteMapa()) return false;
    pStartCrystal();
    pAbrirFicheiroMapa();
    pLigaMapaBD();
    // This is outside any passo, so a missing window raises 91 to the caller of AbrirMapa instead
    // of showing a box.
    if (!m_janelaParametros) VBA::Raise(VBA::errObjectVariableNotSet, kFonteCristal3);
    m_janela = qobject_cast<QWidget*>(m_janelaParametros.data());
    // The window gets this object before its fields are made and before it is shown, so it already
    // has the runner when the user can act. m_janela must be set first, since pCriaCamposEcran
    // takes the window from it.
    LateBound::Set(m_janela, QStringLiteral("Mapa"), LateBound::Wrap(this));
    pCriaCamposEcran();
    m_janela->show();
    return true;
}

short modCrystal::ExecutaMapa(QStringList& Parametro, bool MostraMenuImpressora) {
    // -1 stands until the whole run has succeeded, and 0 replaces it at the very end. An early
    // return or an error therefore leaves -1 without further code.
    short resultado = -1;
    passo(QStringLiteral("Na função ExecutaMapa do modCrystal"), [&] {
        if (!pExisteMapa() || !pStartCrystal()) return false;
        if (!pAbrirFicheiroMapa()) {
            // The engine was started by the test above, so it has to be released on this way out
            // too.
            pStopCrystal();
            return false;
        }
        pLigaMapaBD();
        // Parameters count from 1, so entry 0 is a blank filler and the caller's own entry 0 is
        // dropped: {"x", "2024", "A"} becomes {"", "2024", "A"}.
        m_parametros = QStringList{QString()};
        for (int i = 1; i < Parametro.size(); ++i) m_parametros << Parametro[i];
        // The values and the output show their own boxes; either failing makes the run fail.
        m_falhou = false;
        destino(MostraMenuImpressora);
        // Copied before pStopCrystal, which is itself a step and may set the flag.
        const bool saidaFalhou = m_falhou;
        // pStopCrystal stands first in the test so that the engine is released even when the
        // output failed.
        if (!pStopCrystal() || saidaFalhou) return false;
        resultado = 0;
        return true;
    });
    return resultado;
}

bool modCrystal::ExecutaMapa_Recordset(QObject* rs, bool MostraMenuImpressora) {
    auto* r = qobject_cast<ADODB::Recordset*>(rs);
    // An object that is not a recordset, or null, becomes an empty pointer. A recordset must
    // already be owned by a shared pointer, or shared_from_this throws here, outside any passo.
    return ExecutaMapa_Recordset(r ? r->shared_from_this() : ADODB::RecordsetPtr(), MostraMenuImpressora);
}

bool modCrystal::ExecutaMapa_Recordset(const ADODB::RecordsetPtr& rs, bool MostraMenuImpressora) {
    passo(QStringLiteral("Na função ExecutaMapa_Recordset do modCrystal"), [&] {
        if (!pExisteMapa()) return false;
        pStartCrystal();
        pAbrirFicheiroMapa();
        pIndicarBDRecordset(rs);
        trace(QStringLiteral("Copiar Paramentros para variaveis internas"));
        m_parametros = QStringList{QString()};
        // Copying starts at 1, behind the same blank filler as in ExecutaMapa, because the values
        // are later read by parameter number.
        for (int i = 1; i < m_parametrosRecordset.size(); ++i) m_parametros << m_parametrosRecordset[i];
        destino(MostraMenuImpressora);
        return false;
    });
    return false;
}

bool modCrystal::Add_ParametrosRecordset(const QString& Valor) {
    // Values pile up in the order of the calls. ExecutaMapa_Recordset copies the list without
    // emptying it, so they are still there for a second run on the same object.
    m_parametrosRecordset << QString();
    trace(QStringLiteral("Adicionar Parametro ->") + Valor);
    m_parametrosRecordset.last() = Valor;
    return false;
}

bool modCrystal::CriarFicheioTTX(QObject* rs, const QString& NomeFicheiro) {
    auto* r = qobject_cast<ADODB::Recordset*>(rs);
    ADODB::RecordsetPtr p = r ? r->shared_from_this() : ADODB::RecordsetPtr();
    QString nome = NomeFicheiro;
    return vex_cristal::CrystalTools().CriarFicheioTTX(p, nome);
}

void modCrystal::destino(bool mostraMenu) {
    // The false passed to each output means that the values come from m_parametros and not from
    // the request window.
    switch (in_Destino) {
    case Tv_Ecra: VisualizarEcran(false); break;
    case tv_Impressora: VisualizarImpressora(mostraMenu, false); break;
    case tv_Pdf: VisualizarPDF(false); break;
    case tv_porEmail: VisualizarEmail(false); break;
    case tv_Excel: VisualizarExcel(false); break;
    default: break;   // nothing produced
    }
}

// ---- parameters

void modCrystal::ordem() {
    // Works out the prompt order: m_indices[i] is the report's own position of the i-th parameter
    // by prompt. If the report's second parameter sorts first, m_indices[1] is 2. Callers' values,
    // the lines of the defaults file and the rows of the window all follow this order.
    QObject* params = membroObjecto(mapa(), "ParameterFields");
    // The blank entry at 0 makes the positions start at 1, like the engine's collections.
    QStringList prompts{QString()};
    for (int i = 1, n = contagemDe(params); i <= n; ++i)
        prompts << VBA::CStr(LateBound::Get(itemDe(params, i), QStringLiteral("Prompt")));
    m_indices.clear();
    ReportRunner::Ordenador::OrdenaTextos(prompts, m_indices);
}

// True reads the controls of the request window, false the list in m_parametros.
bool modCrystal::valores(bool doEcran) { return doEcran ? pAtribuirParametros() : pAtribuirParametrosSemSerDoEcran(); }

bool modCrystal::pAtribuirParametrosSemSerDoEcran() {
    return passo(QStringLiteral("Na função pAtribuirParametrosSemSerDoEcran do modCrystal"), [&] {
        trace(QStringLiteral("Inicio de atribuição de parametros recebidos"));
        ordem();
        QObject* params = membroObjecto(mapa(), "ParameterFields");
        const int n = contagemDe(params);
        // One is taken off for the filler at index 0: a report with 3 parameters and the list {"",
        // "a", "b"} gives 2 < 3 and stops. Extra values are ignored, and a report without
        // parameters accepts any list.
        if (n > 0 && m_parametros.size() - 1 < n) {
            Ui::MsgBox(QStringLiteral("O número de parametros passados é inferior ao número de parametros do mapa"),
                       Ui::vbCritical, QStringLiteral("Erro!!"));
            // No error is raised here, so passo would not set the flag; ExecutaMapa needs it to
            // answer -1.
            m_falhou = true;
            return false;
        }
        for (int i = 1; i <= n; ++i) {
            QObject* p = itemDe(params, m_indices[i]);
            const int tipo = VBA::CLng(LateBound::Get(p, QStringLiteral("ValueType")));
            const QString v = m_parametros[i];
            // AddCurrentValue adds to what is there, so values of an earlier run must go first.
            LateBound::Call(p, QStringLiteral("ClearCurrentValueAndRange"));
            // Type 12 may carry several values in one text: "A|B" adds "A" and then "B", and a
            // blank text adds one blank value. Other types take one value, converted by
            // valorDoTexto according to the type.
            if (tipo == 12) {
                for (const QString& peca : v.split(QLatin1Char('|')))
                    LateBound::Call(p, QStringLiteral("AddCurrentValue"), {peca});
            } else {
                LateBound::Call(p, QStringLiteral("AddCurrentValue"), {ReportRunner::valorDoTexto(v, tipo)});
            }
        }
        trace(QStringLiteral("Fim de atribuição de parametros recebidos"));
        return true;
    });
}

bool modCrystal::pAtribuirParametros() {
    return passo(QStringLiteral("Na função pAtribuirParametros do clCristal2011"), [&] {
        using namespace Controlos;
        // Relies on pCriaCamposEcran having run for this report: it filled m_indices and
        // m_tiposCampo and loaded the control with index i that is read here. The tests below must
        // follow the same order as the ones that chose the control there, or a value would be
        // sought in a control that was never loaded.
        trace(QStringLiteral("Inicio da atribuição de parametros ao mapa"));
        QObject* params = membroObjecto(mapa(), "ParameterFields");
        QWidget* w = janela();
        for (int i = 1, n = contagemDe(params); i <= n; ++i) {
            QObject* p = itemDe(params, m_indices.value(i));
            const int tipo = VBA::CLng(LateBound::Get(p, QStringLiteral("ValueType")));
            const QString tipoCampo = m_tiposCampo.value(i);
            LateBound::Call(p, QStringLiteral("ClearCurrentValueAndRange"));
            // May be called more than once for one parameter; that is how a multiple choice passes
            // its values.
            auto junta = [&](const VBA::Variant& v) { LateBound::Call(p, QStringLiteral("AddCurrentValue"), {v}); };
            // Numbers (currency included) from their text, blank being 0; any other type the text.
            auto doTexto = [&](const QString& t) {
                return ReportRunner::tipoNumerico(tipo) ? ReportRunner::valorDoTexto(t, tipo) : VBA::Variant(t);
            };
            if (tipo == 9) {
                junta(VBA::CLng(le(elemento(w, QStringLiteral("chkCampo"), i), QStringLiteral("Value"))) == 1);
            } else if (ReportRunner::tipoData(tipo)) {
                QWidget* d = elemento(w, QStringLiteral("dtCampo"), i);
                // Built again from its three parts, so the picker's time of day does not reach the
                // report.
                junta(VBA::DateSerial(VBA::CLng(le(d, QStringLiteral("Year"))), VBA::CLng(le(d, QStringLiteral("Month"))),
                                      VBA::CLng(le(d, QStringLiteral("Day")))));
            } else if (tipoCampo == QStringLiteral("L")) {
                QWidget* l = elemento(w, QStringLiteral("EscolhaMultipla"), i);
                // Text gives the current row, so each selected row is made current before it is
                // read. With no row selected, the parameter is left cleared and gets no value.
                for (int j = 0, nl = VBA::CLng(le(l, QStringLiteral("ListCount"))); j < nl; ++j) {
                    if (!seleccionado(l, j)) continue;
                    escreve(l, QStringLiteral("ListIndex"), j);
                    junta(doTexto(VBA::CStr(le(l, QStringLiteral("Text")))));
                }
            } else {
                // "C" marks a combo; what remains here is a text box.
                const QString nome = tipoCampo == QStringLiteral("C") ? QStringLiteral("Combo") : QStringLiteral("txtCampo");
                junta(doTexto(VBA::CStr(le(elemento(w, nome, i), QStringLiteral("Text")))));
            }
        }
        trace(QStringLiteral("Fim da atribuição de parametros ao mapa"));
        return true;
    });
}

QString modCrystal::valorDaLinha(int linha) {
    using namespace Controlos;
    // Supplies the value of another line when a default or a query refers to it. The line's
    // control must already be loaded: while the window is being built, a default can refer to
    // lines up to its own, and a later one makes elemento raise an error.
    QWidget* w = janela();
    const QString tipo = m_tiposCampo.value(linha);
    if (tipo == QStringLiteral("C")) return VBA::CStr(le(elemento(w, QStringLiteral("Combo"), linha), QStringLiteral("Text")));
    if (tipo == QStringLiteral("D"))
        return VBA::CStr(le(elemento(w, QStringLiteral("dtCampo"), linha), QStringLiteral("Value")));
    return VBA::CStr(le(elemento(w, QStringLiteral("txtCampo"), linha), QStringLiteral("Text")));
}

QString modCrystal::Substitui(const QString& expressao) {
    // Values are taken from the window as it stands at the time of the call, so what the user has
    // typed counts.
    return ReportRunner::Substitui(expressao, [this](int linha) { return valorDaLinha(linha); });
}

QString modCrystal::MostraLista(const QString& QuestaoSQL) {
    QString resposta;
    passo(QStringLiteral("Na função MostraLista do modCrystal"), [&] {
        std::shared_ptr<QObject> lista = Registry::CreateObject(QStringLiteral("vex_listas.Listas"));
        // The list cannot work without a database; 91 is shown by passo and the answer stays
        // blank.
        if (!m_bd) VBA::Raise(VBA::errObjectVariableNotSet, kFonteCristal3);
        ADODB::ConnectionPtr ligacao;
        m_bd->GetConnection(ligacao);
        // ligacao stays in scope until the list has closed, which keeps the wrapped connection
        // alive during the call.
        LateBound::Set(lista.get(), QStringLiteral("LigacaoBD"), LateBound::Wrap(ligacao.get()));
        LateBound::Set(lista.get(), QStringLiteral("Titulo_Lista"), QStringLiteral("Lista"));
        LateBound::Set(lista.get(), QStringLiteral("QuestaoSQL"), QuestaoSQL);
        resposta = VBA::CStr(LateBound::Call(lista.get(), QStringLiteral("MostraLista")));
        return true;
    });
    return resposta;   // "" after an error
}

bool modCrystal::pCriaCamposEcran() {
    return passo(QStringLiteral("Na função pCriaCamposEcran do fPedidos"), [&] {
        using namespace Controlos;
        trace(QStringLiteral("Inicio criação da Janela de Pedidos"));
        // Must come before the loop, as the rows are laid out through m_indices.
        // pAtribuirParametros uses the same order afterwards without working it out again.
        ordem();
        QObject* params = membroObjecto(mapa(), "ParameterFields");
        const int n = contagemDe(params);
        // One entry more than there are parameters, so that index i fits directly and entry 0
        // stays blank.
        m_tiposCampo = QStringList(n + 1);
        const QStringList linhas =
            m_ficheiroParametros.isEmpty() ? QStringList() : ReportRunner::linhasDefeitos(m_ficheiroParametros);
        // With values given in advance the fields are filled from them where they are text, and
        // date and text fields are locked against changes.
        const bool preset = !m_pedidos.trimmed().isEmpty();
        // Split again here because m_parametros may have been replaced since the values were set.
        // This list starts at index 0, unlike the one ExecutaMapa builds.
        if (preset) m_parametros = m_pedidos.split(QLatin1Char('|'));
        ADODB::ConnectionPtr ligacao;
        if (m_bd) m_bd->GetConnection(ligacao);
        // Without a database the connection passed is empty. References to other lines go through
        // valorDaLinha, so they see the rows already filled.
        ReportRunner::Avaliador avaliador(ligacao, [this](int linha) { return valorDaLinha(linha); });
        QWidget* w = janela();
        double topo = 0;
        // Places a loaded control on its row, shows it, since loaded elements start hidden, and
        // brings it to the front. A tab of -1 leaves its tab order alone.
        auto naLinha = [&](QWidget* c, int tab, int top) {
            if (tab >= 0) Ui::setTabIndex(c, tab);
            Ui::setTop(c, top);
            c->setVisible(true);
            paraAFrente(c);
        };
        for (int i = 1; i <= n; ++i) {
            QObject* p = itemDe(params, m_indices[i]);
            // Line i - 1 of the defaults file belongs to parameter i in prompt order; value()
            // gives a blank when the file is shorter.
            const QString linha = linhas.value(i - 1);
            const int tipo = VBA::CLng(LateBound::Get(p, QStringLiteral("ValueType")));
            const QString texto = ReportRunner::textoDoPrompt(VBA::CStr(LateBound::Get(p, QStringLiteral("Prompt"))));
            const int defeitos = VBA::CLng(LateBound::Get(p, QStringLiteral("NumberOfDefaultValues")));
            const bool multipla = VBA::CBool(LateBound::Get(p, QStringLiteral("EnableMultipleValues")));
            // Rows are 400 twips apart, counted from the top of the last one: the first goes to
            // 400 and the second to 800.
            const int novo = int(topo + 350 + 50);
            // A check box carries its own caption, so it has no label, and its entry in
            // m_tiposCampo stays blank.
            if (tipo == 9) {
                QWidget* c = carrega(w, QStringLiteral("chkCampo"), i);
                escreve(c, QStringLiteral("Caption"), texto);
                naLinha(c, i - 1, novo);
                topo = Ui::Top(c);
                if (defeitos > 0 && VBA::CBool(LateBound::Call(p, QStringLiteral("GetNthDefaultValue"), {1}))) {
                    escreve(c, QStringLiteral("Value"), 1);
                    c->setEnabled(!preset);
                }
            } else if (ReportRunner::tipoData(tipo)) {
                QWidget* l = carrega(w, QStringLiteral("lblCampo"), i);
                QWidget* d = carrega(w, QStringLiteral("dtCampo"), i);
                m_tiposCampo[i] = QStringLiteral("D");
                escreve(l, QStringLiteral("Caption"), texto);
                naLinha(l, -1, novo);
                naLinha(d, i - 1, novo);
                topo = Ui::Top(d);
                // The report's own default comes before the defaults file. A date outside the
                // picker's range makes escreve raise an error, which ends the building of the
                // window.
                if (defeitos > 0)
                    escreve(d, QStringLiteral("Value"), LateBound::Call(p, QStringLiteral("GetNthDefaultValue"), {1}));
                else if (!linha.trimmed().isEmpty())
                    escreve(d, QStringLiteral("Value"), VBA::CDate(ReportRunner::FuncoesData(linha)));
                d->setEnabled(!preset);
            } else if (multipla || defeitos > 0) {
                QWidget* l = carrega(w, QStringLiteral("lblCampo"), i);
                // A parameter with multiple values gets a list box even when it has no defaults; a
                // combo is used for a single value that has them.
                QWidget* c = carrega(w, multipla ? QStringLiteral("EscolhaMultipla") : QStringLiteral("Combo"), i);
                m_tiposCampo[i] = multipla ? QStringLiteral("L") : QStringLiteral("C");
                escreve(l, QStringLiteral("Caption"), texto);
                if (multipla) {
                    Ui::setTabIndex(c, i - 1);
                    Ui::setTop(l, novo);
                    Ui::setTop(c, novo);
                    // Must be worked out before the height changes. With top 400 and height 300,
                    // topo becomes 1000, the list grows to 900 and ends at 1300, and the next row
                    // starts at 1400. Taken after the change, it would be 2200.
                    topo = Ui::Top(c) + 2 * Ui::Height(c);
                    Ui::setHeight(c, 3 * Ui::Height(c));
                    naLinha(l, -1, novo);
                    naLinha(c, -1, novo);
                } else {
                    naLinha(l, -1, novo);
                    naLinha(c, i - 1, novo);
                    topo = Ui::Top(c);
                }
                if (defeitos > 0) {
                    // Removes whatever the loaded copy brought along, so the entries are just the
                    // report's defaults.
                    limpa(c);
                    for (int k = 1; k <= defeitos; ++k) {
                        // Lets waiting events through between entries, as each one costs a call to
                        // the engine.
                        QCoreApplication::processEvents();
                        adiciona(c, VBA::DisplayText(LateBound::Call(p, QStringLiteral("GetNthDefaultValue"), {k})));
                    }
                    // A combo selects its first entry this way. In a list box the first row
                    // becomes current but is not selected, so a parameter with multiple values
                    // starts with nothing chosen.
                    escreve(c, QStringLiteral("ListIndex"), 0);
                }
            } else {
                QWidget* l = carrega(w, QStringLiteral("lblCampo"), i);
                QWidget* t = carrega(w, QStringLiteral("txtCampo"), i);
                m_tiposCampo[i] = QStringLiteral("T");
                escreve(l, QStringLiteral("Caption"), texto);
                Ui::setTabIndex(t, i - 1);
                Ui::setTop(l, novo);
                Ui::setTop(t, novo);
                if (preset) {
                    naLinha(l, -1, novo);
                    naLinha(t, -1, novo);
                    topo = Ui::Top(l);
                    // Hidden but still filled: pAtribuirParametros reads the text box whether or
                    // not it can be seen. The row keeps its place in the layout.
                    t->setEnabled(false);
                    t->setVisible(false);
                    l->setVisible(false);
                    escreve(t, QStringLiteral("Text"), m_parametros.value(i - 1));
                } else {
                    l->setVisible(true);
                    t->setVisible(true);
                    QWidget* b = carrega(w, QStringLiteral("Lista"), i);
                    b->setVisible(false);
                    Ui::setTop(b, novo);
                    paraAFrente(l);
                    paraAFrente(t);
                    paraAFrente(b);
                    topo = Ui::Top(l);
                    if (!linha.trimmed().isEmpty()) {
                        // No result from the evaluator leaves the text box as it was loaded.
                        if (auto v = avaliador.AvaliaDefeito(linha)) escreve(t, QStringLiteral("Text"), *v);
                        t->setEnabled(true);
                        t->setVisible(true);
                        l->setVisible(true);
                    }
                    const QString consulta = ReportRunner::ExtraiLista(linha);
                    // The query is kept in the button's Tag. The button appears only if the
                    // defaults line holds one, so lines without a list to choose from show just
                    // the text box.
                    Ui::setTag(b, consulta);
                    if (!consulta.trimmed().isEmpty()) b->setVisible(true);
                }
            }
        }
        QWidget* frame = controlo(w, QStringLiteral("Frame"));
        // Closes the frame 400 twips below the top of the last row: with that row at 800 the frame
        // is 1200 high.
        Ui::setHeight(frame, int(topo + 400));
        frame->setVisible(true);
        QWidget* botoes = controlo(w, QStringLiteral("FrameBotoes"));
        // The buttons follow the frame, and the window's height is taken from them further down,
        // so these positions have to be set in this order.
        Ui::setTop(botoes, Ui::Top(frame) + Ui::Height(frame) + 240);
        botoes->setVisible(true);
        const std::pair<const char*, int> ordemTab[] = {{"botao_ecran", n},    {"Botao_Impressora", n + 1},
                                                        {"botao_conf", n + 2}, {"Botao_pdf", n + 3},
                                                        {"Botao_pdf", n + 4},  {"Botao_Sair", n + 3}};
        for (const auto& [nome, tab] : ordemTab) Ui::setTabIndex(controlo(w, QString::fromLatin1(nome)), tab);
        Ui::setHeight(w, Ui::Top(botoes) + Ui::Height(botoes) + 360);
        w->update();
        const QString titulo = VBA::CStr(LateBound::Get(mapa(), QStringLiteral("ReportTitle")));
        // A report without a title leaves the window's own caption.
        if (!titulo.trimmed().isEmpty()) w->setWindowTitle(titulo);
        trace(QStringLiteral("Fim criação da Janela de Pedidos"));
        return true;
    });
}

// ---- outputs

bool modCrystal::VisualizarEcran(bool PedidosEcran) {
    return passo(QStringLiteral("Na função VisualizarEcran do modCrystal"), [&] {
        trace(QStringLiteral("Inicio da visualização no ecran"));
        trace(QStringLiteral("Visualizar no ecran"));
        valores(PedidosEcran);
        trace(QStringLiteral("instanciar form de visualização"));
        auto* w = qobject_cast<QWidget*>(m_janelaVisualizador.data());
        // The viewer window must have been supplied beforehand; null, or a widget inside another
        // window, is a type mismatch.
        if (!w || !w->isWindow()) VBA::Raise(VBA::errTypeMismatch, kFonteCristal3);
        m_visualizador = w;
        // Kept out of sight until the report has been loaded into the control.
        w->setVisible(false);
        QWidget* visu = Controlos::controlo(w, versao10() ? QStringLiteral("Visu_10") : QStringLiteral("Visu_85"));
        // The source has to be in place before ViewReport, which shows whatever the control holds.
        LateBound::Set(visu, QStringLiteral("ReportSource"), m_mapa);
        LateBound::Call(visu, QStringLiteral("ViewReport"));
        LateBound::Call(visu, QStringLiteral("Refresh"));
        // Events run during the wait, so the control may be deleted meanwhile. The guarded pointer
        // then turns null, which ends the wait and raises 91 instead of touching a dead widget.
        QPointer<QWidget> controlo(visu);
        esperaEnquanto([&] { return controlo && VBA::CBool(LateBound::Get(controlo, QStringLiteral("IsBusy"))); });
        if (!controlo) VBA::Raise(VBA::errObjectVariableNotSet, kFonteCristal3);
        LateBound::Call(visu, QStringLiteral("Zoom"), {1});
        visu->setVisible(true);
        w->setWindowTitle(VBA::CStr(LateBound::Get(mapa(), QStringLiteral("ReportTitle"))));
        // The owner: the viewer stays above it, without becoming its child.
        if (auto* pai = qobject_cast<QWidget*>(m_formPai.data()); pai && pai->window() != w) {
            // winId() makes Qt create the native window; before that windowHandle() may be null
            // and there would be nothing to link.
            w->winId();
            pai->window()->winId();
            if (w->windowHandle() && pai->window()->windowHandle())
                w->windowHandle()->setTransientParent(pai->window()->windowHandle());
        }
        if (JanelaModal) {
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            QPointer<QWidget> janela(w);
            // show() returns at once, so the modal case waits here until the window is hidden or
            // deleted; the caller goes on only after the user has closed it. Otherwise the method
            // returns with the viewer still open.
            esperaEnquanto([&] { return janela && janela->isVisible(); });
            if (janela) janela->close();
        } else {
            w->show();
        }
        m_visualizador = nullptr;
        trace(QStringLiteral("fim de preparação do ecran"));
        return true;
    });
}

void modCrystal::VisualizarImpressora(bool MostraMenuImpressora, bool pPedidosEcran) {
    passo(QStringLiteral("Na função Impressora do modCrystal"), [&] {
        trace(QStringLiteral("Inicio da visualização na impressora"));
        valores(pPedidosEcran);
        QObject* m = mapa();
        static const char* const pagina[] = {"PaperOrientation", "PaperSize", "PaperSource", "BottomMargin",
                                             "LeftMargin", "RightMargin", "TopMargin"};
        QList<VBA::Variant> guardado;
        // Read before any change of printer, which can replace the page settings. The values are
        // put back by position, so guardado has to keep the order of pagina, and the loop that
        // restores them its length of 7.
        for (const char* nome : pagina) guardado << LateBound::Get(m, QString::fromLatin1(nome));
        auto pedePapel = [&] {
            // Zero or less means that the caller has no wish, and the report's setting stays. A
            // value equal to the present one is not written again.
            if (in_FormatoDoPapel > 0 && in_FormatoDoPapel != VBA::CLng(LateBound::Get(m, QStringLiteral("PaperSize"))))
                LateBound::Set(m, QStringLiteral("PaperSize"), in_FormatoDoPapel);
            if (in_OrientacaoPagina > 0 &&
                in_OrientacaoPagina != VBA::CLng(LateBound::Get(m, QStringLiteral("PaperOrientation"))))
                LateBound::Set(m, QStringLiteral("PaperOrientation"), in_OrientacaoPagina);
        };
        pedePapel();
        // Without a printer name the user is asked, provided that the printer may be changed; if
        // it may not, neither this nor the selection below runs.
        if (in_NomeDaImpressora.isEmpty() && PodeMudarImpressora) LateBound::Call(m, QStringLiteral("PrinterSetup"));
        if (!in_NomeDaImpressora.isEmpty() && PodeMudarImpressora) {
            // A name that is not found leaves the report on the printer it has, and printing goes
            // on.
            if (auto i = ReportRunner::procuraImpressora(in_NomeDaImpressora)) {
                LateBound::Call(m, QStringLiteral("SelectPrinter"), {i->driver, i->device, i->port});
                for (int k = 0; k < 7; ++k) LateBound::Set(m, QString::fromLatin1(pagina[k]), guardado[k]);
                // The caller's paper and orientation hold on the printer chosen too.
                pedePapel();
            }
        }
        // The number of copies is passed only when no dialog is shown and at least two are wanted:
        // 3 copies give PrintOut(false, 3, false), while 1 gives PrintOut(false).
        if (MostraMenuImpressora || NumeroDeVias < 2) LateBound::Call(m, QStringLiteral("PrintOut"), {MostraMenuImpressora});
        else LateBound::Call(m, QStringLiteral("PrintOut"), {false, NumeroDeVias, false});
        trace(QStringLiteral("Fim da visualização na impressora"));
        return true;
    });
}

QString modCrystal::pedeFicheiro(const QString& filtro) {
    try {
        std::shared_ptr<QObject> d = Registry::CreateObject(QStringLiteral("MSComDlg.CommonDialog"));
        // Makes a cancelled dialog raise an error, which the catch below turns into an empty name;
        // callers take that as no export.
        LateBound::Set(d.get(), QStringLiteral("CancelError"), true);
        LateBound::Set(d.get(), QStringLiteral("Flags"), 4);
        LateBound::Set(d.get(), QStringLiteral("Filter"), filtro);
        LateBound::Set(d.get(), QStringLiteral("FilterIndex"), 0);
        LateBound::Call(d.get(), QStringLiteral("ShowSave"));
        return VBA::CStr(LateBound::Get(d.get(), QStringLiteral("FileName")));
    } catch (const VBA::Error&) {
        return {};   // cancelled, or no dialog: no name, and no message
    }
}

void modCrystal::VisualizarPDF(bool PedidosEcran) {
    passo(QStringLiteral("Na função VisualizarPDF do modCrystal"), [&] {
        trace(QStringLiteral("Inicio da Visualização PDF"));
        valores(PedidosEcran);
        // A chosen name stays in FicheiroPDF, so the next PDF from this object goes to the same
        // file without asking. Cancelling leaves it empty and nothing is exported, without
        // counting as a failure.
        if (FicheiroPDF.isEmpty()) FicheiroPDF = pedeFicheiro(QStringLiteral("Ficheiro PDF  (*.pdf)|*.pdf"));
        if (!FicheiroPDF.isEmpty()) {
            // No delete first: the engine replaces an existing file only once the new one is complete.
            QObject* o = membroObjecto(mapa(), "ExportOptions");
            LateBound::Set(o, QStringLiteral("FormatType"), 31);
            LateBound::Set(o, QStringLiteral("DestinationType"), 1);
            LateBound::Set(o, QStringLiteral("DiskFileName"), FicheiroPDF);
            LateBound::Set(o, QStringLiteral("PDFExportAllPages"), true);
            LateBound::Call(mapa(), QStringLiteral("Export"), {false});
        }
        trace(QStringLiteral("FIm da Visualização PDF"));
        return true;
    });
}

void modCrystal::VisualizarExcel(bool PedidosEcran) {
    passo(QStringLiteral("Na função VisualizarExcel do modCrystal"), [&] {
        trace(QStringLiteral("Inicio da visualização por Excel"));
        valores(PedidosEcran);
        // Asked for on each run, since the name is not kept as it is for PDF.
        const QString nome = pedeFicheiro(QStringLiteral("Ficheiro Excel  (*.xls)|*.xls"));
        if (!nome.isEmpty()) {
            QObject* o = membroObjecto(mapa(), "ExportOptions");
            LateBound::Set(o, QStringLiteral("DestinationType"), 1);
            LateBound::Set(o, QStringLiteral("DiskFileName"), nome);
            LateBound::Set(o, QStringLiteral("ExcelAreaType"), 4);
            LateBound::Set(o, QStringLiteral("ExcelUseTabularFormat"), true);
            LateBound::Set(o, QStringLiteral("ExcelUseWorksheetFunctions"), true);
            LateBound::Set(o, QStringLiteral("ExcelUseConstantColumnWidth"), false);
            // The format number depends on the engine's version, and the three layout settings
            // beside it are set for version 10 alone.
            if (versao10()) {
                LateBound::Set(o, QStringLiteral("FormatType"), 36);
                LateBound::Set(o, QStringLiteral("ExcelMaintainColumnAlignment"), true);
                LateBound::Set(o, QStringLiteral("ExcelShowGridlines"), false);
                LateBound::Set(o, QStringLiteral("ExcelMaintainRelativeObjectPosition"), true);
            } else {
                LateBound::Set(o, QStringLiteral("FormatType"), 29);
            }
            LateBound::Set(mapa(), QStringLiteral("DisplayProgressDialog"), false);
            LateBound::Call(mapa(), QStringLiteral("Export"), {false});
        }
        trace(QStringLiteral("Fim da visualização por Excel"));
        return true;
    });
}

void modCrystal::VisualizarEmail(bool PedidosEcran) {
    passo(QStringLiteral("Na função VisualizarEmail do modCrystal"), [&] {
        trace(QStringLiteral("Inicio da visualização por email"));
        valores(PedidosEcran);
        // Version 8.5 gets no recipient or format from here and exports with the options the
        // report already has.
        if (versao10()) {
            QObject* o = membroObjecto(mapa(), "ExportOptions");
            // FicheiroPDF is used as it stands; unlike VisualizarPDF, no name is asked for when it
            // is empty.
            LateBound::Set(o, QStringLiteral("DiskFileName"), FicheiroPDF);
            LateBound::Set(o, QStringLiteral("FormatType"), 31);
            LateBound::Set(o, QStringLiteral("PDFExportAllPages"), true);
            LateBound::Set(o, QStringLiteral("DestinationType"), 2);
            LateBound::Set(o, QStringLiteral("MailToList"), emailTo);
            LateBound::Set(o, QStringLiteral("MailSubject"), emailSubject);
            LateBound::Set(o, QStringLiteral("MailMessage"), emailMessage);
        }
        LateBound::Set(mapa(), QStringLiteral("DisplayProgressDialog"), true);
        LateBound::Set(mapa(), QStringLiteral("EnableParameterPrompting"), true);
        LateBound::Call(mapa(), QStringLiteral("Export"), {false});
        trace(QStringLiteral("Fim da visualização por email"));
        return true;
    });
}

void modCrystal::EscolheDestino(short inNumeroVias, short& outDestino, short& outNumeroVias, const QString& TituloMapa) {
    using namespace Controlos;
    // Runs outside passo, so errors here, such as 91 for a missing window, reach the caller.
    trace(QStringLiteral("Inicio EscolheDestino"));
    m_janela = qobject_cast<QWidget*>(m_janelaParametros.data());
    QWidget* w = janela();
    trace(QStringLiteral("Criar Janela"));
    w->setWindowTitle(TituloMapa);
    Ui::setHeight(w, 0);
    escreve(controlo(w, QStringLiteral("NumeroVias")), QStringLiteral("Text"), QString::number(inNumeroVias));
    QWidget* frame = controlo(w, QStringLiteral("FrameDestino"));
    Ui::Move(frame, 120, 120);
    frame->setVisible(true);
    // The frame starts at 120, so a frame 3000 high gives a window of 3540 and leaves 420 below
    // it.
    Ui::setHeight(w, Ui::Height(frame) + 540);
    trace(QStringLiteral("Mostrar Janela"));
    w->show();
    QPointer<QWidget> janela(w);
    auto aberta = [&] { return janela && janela->isVisible(); };
    // The window's destino holds -100 until the user chooses. This reads from the window, so it
    // may be called only while janela is not null; both uses below test that first.
    auto escolhido = [&] { return VBA::CLng(LateBound::Get(janela, QStringLiteral("destino"))) != -100; };
    // Ends when a choice is made or the window is closed. The trace goes out on every pass, about
    // each 20 ms, while the window is open.
    esperaEnquanto([&] { return aberta() && !escolhido(); }, [&] {
        if (aberta()) trace(QStringLiteral("A espera de decisão"));
    });
    // A choice still counts if the window has hidden itself after making it, as long as the object
    // exists.
    if (janela && escolhido()) {
        outDestino = VBA::CInt(LateBound::Get(janela, QStringLiteral("destino")));
        // Read back from the text box, so a number changed by the user replaces inNumeroVias.
        outNumeroVias = VBA::CInt(le(controlo(janela, QStringLiteral("NumeroVias")), QStringLiteral("Text")));
    } else {
        // Closed without a choice: no destination, the copies asked for.
        outDestino = -1;
        outNumeroVias = inNumeroVias;
    }
    trace(QStringLiteral("Retirar Janela"));
    if (janela) janela->close();
    // From here janela() raises 91 until a window is opened again.
    m_janela = nullptr;
    trace(QStringLiteral("Terminar"));
}

// Forgets the window without closing it; m_janelaParametros still holds it, so AbrirMapa can use
// it again.
void modCrystal::QueroSair() { m_janela = nullptr; }

} // namespace vex_Cristal3
