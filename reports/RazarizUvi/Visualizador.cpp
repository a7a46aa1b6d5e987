/*
 * Opens a report, gives its tables the database logon, sets its parameters and sends it to the
 * screen, a printer, a PDF or an Excel file. VerMapa is the entry point and runs abrirMapa,
 * ligarMapaBaseDados and atribuiParametros in that order, since each works on the m_mapa the first
 * one opened. Destination, printer, paper and file names come from the stored properties, which
 * must be set before the call. Steps run through passo, which turns an exception into a message
 * box and a false result.
 */
#include "Visualizador.h"
#include "Caixas.h"
#include "CrystalActiveXReportViewer.h"
#include "Impressoras.h"
#include "Mapas.h"
#include "Ordenador.h"
#include "SaidasMotor.h"
#include "Services.h"
#include "VbError.h"
#include <QApplication>
#include <QResizeEvent>

namespace RazarizUVI {
namespace {

const QString kFonteVisualizador = QStringLiteral("Visualizador");

// The control's own error box: "Erro n (description)" and the step's line.
void caixaDeErro(const VBA::Error& e, const QString& funcao) {
    Ui::MsgBox(QStringLiteral("Erro %1 (%2)").arg(e.Number()).arg(e.Description()) + ReportRunner::CrLf +
                   QStringLiteral("Na função %1 do Controle de utilizador Visualizador").arg(funcao),
               Ui::vbOKOnly, QString());
}

// Runs a step with its box; false when it raised.
template <class F> bool passo(const QString& funcao, F&& f) {
    // A false returned by the step itself passes through without a box; only an exception shows
    // one.
    try {
        return f();
    } catch (const VBA::Error& e) {
        caixaDeErro(e, funcao);
    } catch (const std::exception& e) {
        // A standard exception is wrapped in a VBA::Error, so both kinds are shown in the same
        // form.
        caixaDeErro(VBA::Error(VBA::errInvalidProcedureCall, kFonteVisualizador, QString::fromLocal8Bit(e.what())), funcao);
    }
    return false;
}

} // namespace

// The viewer is a child of this widget, so Qt deletes it with the control.
Visualizador::Visualizador(QWidget* parent)
    : QWidget(parent), Aparencia(0), m_viewer(new CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer(this)) {
    m_viewer->setObjectName(QStringLiteral("VisualizadorCrystal"));
    iniciaAparencia(parent);
}

Visualizador::~Visualizador() = default;

void Visualizador::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The viewer has no layout; this call is what makes it fill the control at each resize.
    m_viewer->setGeometry(contentsRect());
}

// These defaults appear again in ReadProperties and WriteProperties, and the three must agree.
void Visualizador::InitProperties() {
    iniciaAparencia(parentWidget());
    m_servidor.clear();
    m_baseDeDados = QString();
    m_utilizador.clear();
    m_password.clear();
    // The default name is a single quotation mark, not an empty string.
    m_nomeMapa = QStringLiteral("\"");
    m_destino = d_ecran;
    m_impressora.clear();
    m_papel = fp_A4;
    m_orientacao = of_DefenidaNoMapa;
    m_copias = 1;
    m_pdf.clear();
    m_excel.clear();
}

void Visualizador::ReadProperties(const Ui::PropertyBag& bag) {
    InitProperties();
    auto ler = [&](const char* nome, const VBA::Variant& def) { return bag.ReadProperty(QString::fromLatin1(nome), def); };
    leAparencia(bag);
    m_servidor = VBA::CStr(ler("Servidor", QString()));
    // Kept as the value read from the bag, without the conversion to text that the other names
    // get.
    m_baseDeDados = ler("BaseDeDados", QString());
    m_utilizador = VBA::CStr(ler("Utilizador", QString()));
    m_password = VBA::CStr(ler("Password", QString()));   // older saved data may still hold it
    m_nomeMapa = VBA::CStr(ler("NomeMapa", QStringLiteral("\"")));
    m_destino = VBA::CLng(ler("Destino", int(d_ecran)));
    m_impressora = VBA::CStr(ler("Nome_da_Impressora", QString()));
    m_papel = VBA::CLng(ler("Formato_do_papel", int(fp_A4)));
    m_orientacao = VBA::CLng(ler("Orientacao_da_folha", int(of_DefenidaNoMapa)));
    m_copias = VBA::CInt(ler("NumeroDeCopias", int16_t(1)));
    m_pdf = VBA::CStr(ler("NomeFicheiroPDF", QString()));
    m_excel = VBA::CStr(ler("NomeFicheiroExcel", QString()));
}

// Each value is compared with the same default that ReadProperties uses, as one equal to it is not
// kept. With no password in the bag, a control read back has an empty one until the host sets it.
void Visualizador::WriteProperties(Ui::PropertyBag& bag) const {
    auto gravar = [&](const char* nome, const VBA::Variant& v, const VBA::Variant& def) {
        bag.WriteProperty(QString::fromLatin1(nome), v, def);
    };
    gravaAparencia(bag, parentWidget());
    gravar("Servidor", m_servidor, QString());
    gravar("BaseDeDados", m_baseDeDados, QString());
    gravar("Utilizador", m_utilizador, QString());
    // The password is never written.
    gravar("NomeMapa", m_nomeMapa, QStringLiteral("\""));
    gravar("Destino", m_destino, int(d_ecran));
    gravar("Nome_da_Impressora", m_impressora, QString());
    gravar("Formato_do_papel", m_papel, int(fp_A4));
    gravar("Orientacao_da_folha", m_orientacao, int(of_DefenidaNoMapa));
    gravar("NumeroDeCopias", m_copias, int16_t(1));
    gravar("NomeFicheiroPDF", m_pdf, QString());
    gravar("NomeFicheiroExcel", m_excel, QString());
}

// The first two steps show their own box for an exception, and the message here follows it. True
// means the steps ran to their end, not that something was sent: an unknown destination also
// returns true.
bool Visualizador::VerMapa(VBA::VariantArray& Parametros) {
    if (!abrirMapa()) {
        Ui::MsgBox(QStringLiteral("raise evente a avisar que o mapa nao existe!"), Ui::vbOKOnly, QString());
        return false;
    }
    if (!ligarMapaBaseDados()) {
        Ui::MsgBox(QStringLiteral("raise evente a visar que não conseguio ligar o mapa a base de dados"), Ui::vbOKOnly,
                   QString());
        return false;
    }
    return passo(QStringLiteral("VerMapa"), [&] {
        atribuiParametros(Parametros);
        switch (m_destino) {
        case d_ecran:
            // The viewer gets the report only now, with logon and parameters already set.
            m_viewer->setReportSource(m_mapa);
            m_viewer->ViewReport();
            m_viewer->Refresh();
            m_viewer->Zoom(1);
            break;
        case d_Impressora: imprime(); break;
        case d_PDF: exporta(CRAXDRT::crEFTPortableDocFormat, m_pdf); break;
        case d_Excel: exporta(CRAXDRT::crEFTExcel97, m_excel); break;
        default: break;   // d_Sair and unknown values send nothing
        }
        return true;
    });
}

// A missing file returns false without a box from this step; VerMapa then shows its message.
bool Visualizador::abrirMapa() {
    return passo(QStringLiteral("AbrirMapa"), [&] {
        m_aplicacao = std::make_unique<CRAXDRT::Application>();
        if (!ReportRunner::existeMapa(m_nomeMapa)) return false;
        m_mapa = m_aplicacao->OpenReport(m_nomeMapa);
        return true;
    });
}

// Subreports have tables of their own, so the logon is repeated for each of them. Failures trapped
// in ligarTabelas do not make this step false, and VerMapa goes on after their boxes.
bool Visualizador::ligarMapaBaseDados() {
    return passo(QStringLiteral("LigarMapaBaseDados"), [&] {
        ligarTabelas(*m_mapa->Database());
        ReportRunner::paraCadaSubrelatorio(*m_mapa, [&](CRAXDRT::Database& bd) { ligarTabelas(bd); });
        return true;
    });
}

void Visualizador::ligarTabelas(CRAXDRT::Database& bd) {
    // Each statement traps on its own and the next one runs, as the logon goes on after a failure.
    auto tenta = [](auto&& f) {
        // Traps VBA::Error only; any other exception ends the whole step and is shown by passo.
        try {
            f();
        } catch (const VBA::Error& e) {
            Ui::MsgBox(QStringLiteral("Erro na ligação a base de dados:%1 - %2").arg(e.Number()).arg(e.Description()),
                       Ui::vbOKOnly, QString());
        }
    };
    CRAXDRT::DatabaseTables* tabelas = bd.Tables();
    // The collection counts from 1.
    for (int t = 1; t <= tabelas->Count(); ++t) {
        CRAXDRT::DatabaseTable* tabela = tabelas->Item(t);
        CRAXDRT::ConnectionProperties* p = tabela->ConnectionProperties();
        tenta([&] { p->Item(QStringLiteral("Provider"))->setValue(QStringLiteral("SQLOLEDB")); });
        tenta([&] { p->Item(QStringLiteral("Data Source"))->setValue(m_servidor); });
        tenta([&] { p->Item(QStringLiteral("User ID"))->setValue(m_utilizador); });
        tenta([&] { p->Item(QStringLiteral("Password"))->setValue(m_password); });
        tenta([&] { p->Item(QStringLiteral("Initial Catalog"))->setValue(m_baseDeDados); });
        // Tested after the five properties are set, as the test depends on them. A failed test
        // names the table and the loop carries on with the next one.
        tenta([&] {
            if (!tabela->TestConnectivity())
                Ui::MsgBox(QStringLiteral("Erro na ligação a base de dados: Tabela =") + tabela->Name(), Ui::vbOKOnly,
                           QString());
        });
    }
}

// Expects the array Dialogo sends with ExecutarMapa: the value of row k at index k, in the order
// of ordemDosParametros, and index 0 ignored.
void Visualizador::atribuiParametros(const VBA::VariantArray& parametros) {
    CRAXDRT::ParameterFieldDefinitions* params = m_mapa->ParameterFields();
    const QList<int32_t> ordem = ReportRunner::ordemDosParametros(*m_mapa);
    for (int k = 1; k <= params->Count(); ++k) {
        CRAXDRT::ParameterFieldDefinition* p = params->Item(ordem[k]);
        // Index 0 takes a place, so three parameters need an array of at least four elements.
        // Surplus elements are ignored.
        if (k >= parametros.size())
            VBA::Raise(VBA::errSubscriptOutOfRange, kFonteVisualizador,
                       QStringLiteral("Falta o valor do parâmetro %1.").arg(p->ParameterFieldName()));
        const VBA::Variant& e = parametros[k];
        VBA::Variant v;
        const int tipo = p->ValueType();
        if (tipo == CRAXDRT::crNumberParameter || tipo == CRAXDRT::crCurrencyParameter) {
            // Currency is a number too (the element read as a double, blank as 0).
            const bool vazio = e.isEmpty() || (e.isString() && VBA::CStr(e).trimmed().isEmpty());
            v = vazio ? VBA::Variant(0.0) : VBA::Variant(VBA::CDbl(e));
        } else if (tipo == CRAXDRT::crDateParameter || tipo == CRAXDRT::crDateTimeParameter) {
            // Rebuilt from year, month and day, so a time of day is dropped even for a date-time
            // parameter.
            const VBA::Date d = VBA::CDate(e);
            v = VBA::DateSerial(VBA::Year(d), VBA::Month(d), VBA::Day(d));
        } else if (tipo == CRAXDRT::crBooleanParameter) {
            // A Boolean counts by its value; a text only when it is exactly "Verdadeiro".
            if (std::holds_alternative<bool>(e.raw())) v = std::get<bool>(e.raw());
            else v = e.isString() && std::get<QString>(e.raw()) == QStringLiteral("Verdadeiro");
        } else {
            // Other types take the element as it came, with no conversion.
            v = e;
        }
        // Cleared first so that the value added next is the only current one, instead of joining
        // values already there.
        p->ClearCurrentValueAndRange();
        p->AddCurrentValue(v);
    }
}

// With no printer name, or one that is not found, no printer is selected and the report keeps the
// one it has.
void Visualizador::imprime() {
    if (!m_impressora.isEmpty())
        if (auto i = ReportRunner::procuraImpressora(m_impressora)) ReportRunner::selecciona(*m_mapa, *i);
    // The paper is set once the printer is chosen, so the printer's choice does not undo it.
    if (m_papel > 0) m_mapa->setPaperSize(m_papel);
    // Zero or a negative number leaves the report's own orientation, just as it does for the paper
    // above.
    if (m_orientacao > 0) m_mapa->setPaperOrientation(m_orientacao);
    // A single copy is sent without a count; any other number is passed on with both flags
    // reversed, so 3 gives true, 3, false.
    if (m_copias == 1) ReportRunner::SaidasMotor::atual().PrintOut(*m_mapa, false, std::nullopt, true);
    else ReportRunner::SaidasMotor::atual().PrintOut(*m_mapa, true, int(m_copias), false);
}

// A blank name raises before anything is exported; passo in VerMapa shows the error and the call
// returns false.
void Visualizador::exporta(int formato, QString& ficheiro) {
    // No file is ever written under an empty name; the old file is replaced only once the new
    // one is complete.
    if (ficheiro.trimmed().isEmpty())
        VBA::Raise(VBA::errBadFileName, kFonteVisualizador, QStringLiteral("Não foi indicado o nome do ficheiro a exportar."));
    // Every format other than PDF goes to the Excel export, so a new format needs its own branch
    // here.
    if (formato == CRAXDRT::crEFTPortableDocFormat) ReportRunner::exportaPdf(*m_mapa, ficheiro);
    else ReportRunner::exportaExcel(*m_mapa, ficheiro);
}

} // namespace RazarizUVI
