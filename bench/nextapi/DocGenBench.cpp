// DocGenInserir against the ERP stand-in's own objects, on the same data, in the same run, on
// the MariaDB peer (scripts/peers/mariadb.sh; its env must be sourced):
//   DocGenInserir  1,000 quotations of 10 lines through the work class (late-bound calls, the
//                  finaliser, the caller flags);
//   DirectObjects  the same 1,000 quotations built by direct C++ calls on DocumentoComercial
//                  and DocumentosGcLin: header, SugereValoresLin, quantity, Validar, Inserir;
//   DirectSameActions  the same, with the early Validar after the header that DocGenInserir
//                  also asks of the ERP, so that the ratio to it is the interface's own cost.
// The stand-in's call journal is emptied after every document on every side.
// Both use wall time, three passes each, interleaved with the other sides; the ratio
// DocGenInserir / DirectObjects is printed at the end (goal: 1.2).
#include "BAL_Next.h"
#include "BenchCompare.h"
#include "Documento.h"
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "SageRegistration.h"
#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr int kDocuments = 1000;
constexpr int kLines = 10;
const char* const kArticles[] = {"TB001", "TB002", "BS001", "VR001", "SV001"};

struct BenchSession {
    SageApiNextPlus::testing::ErpTestDatabase* db = nullptr;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> da;
    VeltrixNextApi::BAL_Next facade;
    VBA::BoundedArray<QString> art = VBA::BoundedArray<QString>(0, kLines), nome = art, notas = art;
    VBA::BoundedArray<double> quant = VBA::BoundedArray<double>(0, kLines), preco = quant;
    QString why;

    BenchSession()
    {
        db = SageApiNextPlus::testing::ErpTestDatabase::instance(&why);
        if (!db) return;
        SageApiNextPlus::registerClasses();
        da = std::make_shared<VeltrixDataAccess::CDataAccess>();
        if (!da->OpenConnection(db->connectionString()) ||
            !facade.ApiInicia(db->iniFolder(), db->logFolder(), db->company(), db->login(), db->password())) {
            why = QStringLiteral("the ERP session did not start");
            db = nullptr;
            return;
        }
        facade.setDataAccess(VBA::Variant::fromObject(da));
        for (long i = 1; i <= kLines; ++i) {
            art[i] = QString::fromLatin1(kArticles[i % 5]);
            quant[i] = double(i);
        }
    }
};

BenchSession& session()
{
    static BenchSession s;
    return s;
}

void BM_DocGenInserir(benchmark::State& state)
{
    BenchSession& s = session();
    if (!s.db) return state.SkipWithError(s.why.toStdString().c_str());
    for (auto _ : state) {
        for (int d = 0; d < kDocuments; ++d) {
            VeltrixNextApi::KeyDocumNext key;
            VeltrixNextApi::NextError e;
            if (!s.facade.worker().DocGenInserir(VeltrixNextApi::NaoIndicado, VeltrixNextApi::tpDefault, QStringLiteral("ORC"),
                                                 QStringLiteral("LOG"), 1, QStringLiteral("C001"), {}, {},
                                                 QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, s.art,
                                                 s.nome, s.quant, s.preco, s.notas, key, e))
                return state.SkipWithError(e.sTextoErro.toStdString().c_str());
            SageApiNextPlus::Journal::clear();
        }
    }
}

void directDocuments(benchmark::State& state, bool earlyValidation)
{
    BenchSession& s = session();
    if (!s.db) return state.SkipWithError(s.why.toStdString().c_str());
    const bool switches[7] = {true, true, true, false, true, false, true};
    for (auto _ : state) {
        for (int d = 0; d < kDocuments; ++d) {
            auto doc = std::make_shared<SageApiNextPlus::DocumentoComercial>();
            auto cab = doc->cab();
            cab->setField(QStringLiteral("TipoDocumento"), QStringLiteral("ORC"));
            cab->setField(QStringLiteral("Sector"), QStringLiteral("LOG"));
            cab->setField(QStringLiteral("Serie"), int16_t(1));
            cab->setField(QStringLiteral("Terceiro"), QStringLiteral("C001"));
            cab->setField(QStringLiteral("Data"), QStringLiteral("03-04-2024"));
            if (earlyValidation) doc->Validar();
            cab->setField(QStringLiteral("DataVencimento"), QStringLiteral("03-04-2024"));
            cab->setField(QStringLiteral("DataCarga"), QStringLiteral("03-04-2024"));
            for (long i = 1; i <= kLines; ++i) {
                auto line = std::make_shared<SageApiNextPlus::DocumentosGcLin>();
                line->setField(QStringLiteral("TipoDeLinha"), int16_t(1));
                line->setField(QStringLiteral("Artigo"), s.art[i]);
                line->setField(QStringLiteral("Armazem"), QStringLiteral("A1"));
                doc->SugereValoresLin(line, switches);
                line->setField(QStringLiteral("Quantidade"), s.quant[i]);
                line->setField(QStringLiteral("QuantidadeOrigem"), s.quant[i]);
                doc->AdicionaLinha(line);
            }
            if (doc->Validar() != 0 || doc->Inserir() != 0)
                return state.SkipWithError(doc->UltimaMensagem().toStdString().c_str());
            SageApiNextPlus::Journal::clear();
        }
    }
}

void BM_DirectObjects(benchmark::State& state) { directDocuments(state, false); }
void BM_DirectSameActions(benchmark::State& state) { directDocuments(state, true); }

} // namespace

BENCHMARK(BM_DocGenInserir)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DirectObjects)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DirectSameActions)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter({{"BM_DocGenInserir", "BM_DirectObjects", 1.2, "1,000 documents x 10 lines"},
                                     {"BM_DocGenInserir", "BM_DirectSameActions", 1.2, "the same, same ERP actions"}},
                                    "the stand-in's DocumentoComercial driven by direct C++ calls");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
