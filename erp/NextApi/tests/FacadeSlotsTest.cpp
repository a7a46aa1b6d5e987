// Every member of the facade in slot order against the ERP stand-in, as one table: which clear
// the last error first (E), which raise under "BAL_Next: " + their own name (R), and which hand
// the last error to the worker (N), seen through UltimoErro, ErroNumero and ErroDescricao after
// a forced refusal; and the members that use the caller's own error record instead.
#include "Locale.h"
#include "NextSessionFixture.h"
#include "VbError.h"
#include "modErrorHandling.h"
#include <algorithm>
#include <functional>

using namespace VeltrixNextApi;
using namespace VeltrixNextApi::testing;
using SageApiNextPlus::Journal;

namespace {

// Builds one row per facade member and runs each row up to three times: a normal call, a call the
// ERP refuses, and a call that raises. table() makes the rows as closures over the shared facade
// f, and the test arms faults in the journal, runs the closure and compares the last error and the
// error source with the row's marks. Rows run in slot order on one open session, so a row must
// leave f usable for the next. The last error is set to 77 before the normal run and again before
// the refusal, which makes a cleared, kept or replaced value easy to tell apart.
constexpr long kForcedNumber = 5555;
// The refusal run looks for both the number and this text, so both must differ from the 77 and
// "antes" set beforehand.
const QString kForcedText = QStringLiteral("Recusa forçada");

// Besides the rows, the fixture holds two helpers for members whose failure does not come from an
// ERP class: one swaps in a closed data-access object, the other queries a missing table.
class FacadeSlots : public NextSession {
protected:
    // One slot. `call` runs the member once; with `faulty` it is the run in which the fault
    // named by faultClass/faultMember fires (or, without one, the run the row breaks itself).
    struct Slot {
        // After sorting, the numbers must run from 1 without gap or repeat; the test stops
        // otherwise.
        int number;
        // For a row marked R this text is compared with the error source after "BAL_Next: ", so it
        // has to match the name the member raises under, as in "DataAccess Property Set". For
        // other rows it also labels failures.
        QString name;
        // A missing letter is a claim too. Without E the 77 must survive a normal call, without N
        // or C the refusal must stay out of the last error, and without R the raised error must
        // carry another source.
        QString marks;   // E, R, N; C: the refusal reaches the last error by copy
        // An empty class means that there is no refusal run, and that a raise run depends on the
        // closure breaking something itself.
        QString faultClass, faultMember;
        // Gets false in the normal run and in the refusal run, where the journal alone supplies
        // the fault, and true only in the raise run.
        std::function<void(bool faulty)> call;
        bool raises = true;   // whether a faulty run can raise at all
    };

    // Runs `f` with a data-access object whose connection is closed, then gives the real one back.
    template <class F> void withClosedDataAccess(F&& run)
    {
        // A new object that was never opened, so the first use of its connection fails inside the
        // member.
        auto closed = std::make_shared<VeltrixDataAccess::CDataAccess>();
        f.setDataAccess(VBA::Variant::fromObject(closed));
        try {
            // The real object goes back on both paths, because the rows that follow share f. The
            // error is thrown on so that the test can read its source.
            run();
        } catch (...) {
            f.setDataAccess(VBA::Variant::fromObject(da));
            throw;
        }
        f.setDataAccess(VBA::Variant::fromObject(da));
    }

    // Runs a Load member on `table`, or with `faulty` on a missing table, the data-access
    // object's Retry/Cancel box answered Cancel.
    template <class F> void loadCancelled(bool faulty, const QString& table, F&& load)
    {
        QString q = faulty ? QStringLiteral("SELECT * FROM NAOEXISTE") : QStringLiteral("SELECT CODIGO FROM ") + table;
        ADODB::RecordsetPtr rs;
        // Queued before the call, as the box opens inside the load and needs its answer ready.
        if (faulty) ui.msg->answer(Ui::vbCancel);
        try {
            load(q, rs);
        } catch (...) {
            // Removes an answer the load did not use, which would otherwise reply to a box in a
            // later row.
            ui.msg->answers.clear();
            throw;
        }
    }

    // Needs a working session, because it also inserts two quotes while building the rows. The
    // closures keep a pointer to the fixture, so the list must not outlive it.
    QList<Slot> table();

    TipificacaoTransf t = seededTyping();
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
};

QList<FacadeSlots::Slot> FacadeSlots::table()
{
    using A = DAL_Next::TextArray;
    using D = DAL_Next::NumberArray;
    QList<Slot> s;
    // Turns the literals into QStrings at once and counts a row as raising unless told otherwise.
    // It may capture by reference because it runs only while table() does; the rows themselves run
    // later and copy their locals with [=, this].
    auto add = [&](int n, const char* name, const char* marks, const char* cls, const char* member, std::function<void(bool)> call,
                   bool raises = true) {
        s.append(Slot{n, QString::fromLatin1(name), QString::fromLatin1(marks), QString::fromLatin1(cls), QString::fromLatin1(member),
                      std::move(call), raises});
    };
    const QString proc = QStringLiteral("SLOT");
    add(1, "DataAccess Property Get", "R", "", "", [=, this](bool) { (void)f.DataAccess(); }, false);
    // A text in place of an object is what makes the setter raise. The normal run sets the real
    // data-access object again, so the rows after it still have one.
    add(2, "DataAccess Property Set", "R", "", "", [=, this](bool faulty) {
        f.setDataAccess(faulty ? VBA::Variant(QStringLiteral("não é objecto")) : VBA::Variant::fromObject(da));
    });
    add(3, "LigacaoCtb", "", "", "", [=, this](bool) { f.LigacaoCtb(false); }, false);
    add(4, "ApiInicia", "", "", "", [=, this](bool) { f.ApiInicia(db->iniFolder(), db->logFolder(), db->company(), db->login(), db->password()); },
        false);
    // Ending the session would leave the later rows without one, so the normal and refusal runs
    // start it again straight away.
    add(5, "ApiTermina", "", "BaseNext", "Terminar", [=, this](bool faulty) {
        f.ApiTermina();
        if (!faulty) f.ApiInicia(db->iniFolder(), db->logFolder(), db->company(), db->login(), db->password());
    });
    add(6, "LerArtigo", "R", "Artigos", "Ler", [=, this](bool) {
        VBA::Variant o;
        f.LerArtigo(QStringLiteral("TB001"), o);
    });
    // The article is read first and the fault sits on Validar, so the read gets through and the
    // fault meets the save.
    add(7, "GravarArtigo", "R", "Artigos", "Validar", [=, this](bool) {
        VBA::Variant o;
        f.LerArtigo(QStringLiteral("VR001"), o);
        f.GravarArtigo(o);
    });
    add(8, "ArtigoDuplicar", "R", "Artigos", "Ler", [=, this](bool) { f.ArtigoDuplicar(QStringLiteral("TB001"), QStringLiteral("TB001"), QStringLiteral("UN")); });
    add(9, "ArtigoCriar", "ERC", "Artigos", "Validar", [=, this](bool) {
        VBA::Variant o = f.NxtAlloc_Artigos();
        // The time in milliseconds gives each run a code of its own; a fixed code would already
        // exist after the first creation.
        erp::let(o, QStringLiteral("Codigo"), QStringLiteral("SLOT-%1").arg(QDateTime::currentMSecsSinceEpoch()));
        erp::let(o, QStringLiteral("Nome"), QStringLiteral("Artigo do teste"));
        erp::let(o, QStringLiteral("UnBase"), QStringLiteral("UN"));
        erp::let(o, QStringLiteral("IVA"), int16_t(3));
        f.ArtigoCriar(o);
    });
    add(10, "CriarArtigo", "R", "Artigos", "Ler", [=, this](bool) {
        QString d = QStringLiteral("Cópia");
        f.CriarArtigo(QStringLiteral("TB001"), QStringLiteral("TB001"), d);
    });
    add(11, "LerCliente", "ERN", "Clientes", "Ler", [=, this](bool) {
        VBA::Variant o;
        f.LerCliente(QStringLiteral("C001"), o);
    });
    add(12, "CriarCliente", "ERN", "Clientes", "Ler", [=, this](bool) {
        QString a = QStringLiteral("Nome"), b, c, d, e;
        f.CriarCliente(QStringLiteral("C001"), QStringLiteral("C001"), a, b, c, d, e);
    });
    add(13, "ClienteCriar", "ERN", "Clientes", "Validar", [=, this](bool) {
        VBA::Variant o = f.NxtAlloc_Clientes();
        // C001 is the customer other rows read and sell to, so even the normal run may be refused.
        // That does no harm, since the E check only asks that the 77 is gone.
        erp::let(o, QStringLiteral("Codigo"), QStringLiteral("C001"));
        erp::let(o, QStringLiteral("Nome"), QStringLiteral("Repetido"));
        f.ClienteCriar(o);
    });
    add(14, "SetNumVias", "", "", "", [=, this](bool) { f.SetNumVias(false, 0, QStringLiteral("slot"), QStringLiteral("FA"), 2024, 1, 1, 0); },
        false);
    add(15, "LerFornecedor", "R", "Fornecedores", "Ler", [=, this](bool) {
        VBA::Variant o;
        f.LerFornecedor(QStringLiteral("F001"), o);
    });
    add(16, "CriarFornecedor", "ERN", "Fornecedores", "Validar", [=, this](bool) {
        VBA::Variant o = f.NxtAlloc_Fornecedores();
        erp::let(o, QStringLiteral("Codigo"), QStringLiteral("F001"));
        f.CriarFornecedor(o);
    });
    add(17, "HaStockDoArtigo", "R", "Artigos", "Ler", [=, this](bool) {
        double existe = 0;
        f.HaStockDoArtigo(QStringLiteral("TB001"), QString(), 1, existe);
    });
    // No ERP class is involved in loading a recordset. The failure comes from the missing table
    // and the Cancel answer, and there is no refusal run.
    add(20, "LoadArtigo", "ERN", "", "", [=, this](bool faulty) {
        loadCancelled(faulty, QStringLiteral("ARTIGOS"), [this](QString& q, ADODB::RecordsetPtr& rs) { f.LoadArtigo(q, rs); });
    });
    add(21, "LoadCliente", "ERN", "", "", [=, this](bool faulty) {
        loadCancelled(faulty, QStringLiteral("CLIENTES"), [this](QString& q, ADODB::RecordsetPtr& rs) { f.LoadCliente(q, rs); });
    });
    // Reading the last error must not clear it: the 77 has to be there after this call.
    add(22, "UltimoErro", "", "", "", [=, this](bool) {
        qint32 n = 0;
        QString txt;
        f.UltimoErro(n, txt);
    }, false);
    // The stock documents, all refused at the insert when the fault fires.
    auto arts = [] { return DAL_Next::TextArray({QString(), QStringLiteral("PG001")}, 0); };
    auto qty = [] { return DAL_Next::NumberArray({0, 1}, 0); };
    // The arguments are built inside the closure, so each run starts from fresh values whatever
    // the run before did to them. With the fault on Inserir, the article reads that price the line
    // go through first.
    add(23, "KJ_MovEntradaProducaoCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc, c = QStringLiteral("TB001");
        double q = 1;
        A e = arts();
        D pc = D({0, 100}, 0);
        KeyDocumNext k;
        f.KJ_MovEntradaProducaoCriar(tpDefault, t, p, c, q, e, pc, k);
    });
    add(24, "KJ_MovEntradaFornecedorCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString fo = QStringLiteral("F001"), p = proc, v = QStringLiteral("V"), c = QStringLiteral("TB001");
        double q = 1;
        A e = arts();
        D pc = D({0, 100}, 0);
        KeyDocumNext k;
        f.KJ_MovEntradaFornecedorCriar(tpDefault, t, fo, p, v, c, q, e, pc, k);
    });
    add(25, "KJ_MovGuiaRemessaCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString c = QStringLiteral("C001"), p = proc;
        A a = arts(), se = A({QString(), QString()}, 0);
        D q = qty();
        KeyDocumNext k;
        f.KJ_MovGuiaRemessaCriar(tpDefault, t, c, p, a, se, q, k);
    });
    add(26, "KJ_MovSaidaDeConsumoCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc;
        A a = arts();
        D q = qty();
        KeyDocumNext k;
        f.KJ_MovSaidaDeConsumoCriar(tpDefault, t, p, a, q, k);
    });
    add(27, "KJ_MovSaidaConsMultiArmCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc;
        A a = arts(), arm = A({QString(), QStringLiteral("A2")}, 0);
        D q = qty();
        KeyDocumNext k;
        f.KJ_MovSaidaConsMultiArmCriar(tpDefault, t, p, a, q, arm, k);
    });
    add(28, "KJ_MovDevolucaoSaidaDeConsumoCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc;
        A a = arts();
        D q = qty();
        KeyDocumNext k;
        f.KJ_MovDevolucaoSaidaDeConsumoCriar(tpDefault, t, p, a, q, k);
    });
    // This member talks to the database and not to an ERP class, so a closed connection takes the
    // place of a journal fault.
    add(30, "QN_LerPreSelecionadas", "R", "", "", [=, this](bool faulty) {
        ADODB::RecordsetPtr rs;
        if (faulty) withClosedDataAccess([&] { f.QN_LerPreSelecionadas(PRESEL_ORDFAB_TODAS, rs); });
        else f.QN_LerPreSelecionadas(PRESEL_ORDFAB_TODAS, rs);
    });
    add(31, "QN_Ordens_TrocaSequencia", "R", "", "", [=, this](bool faulty) {
        if (faulty) withClosedDataAccess([&] { f.QN_Ordens_TrocaSequencia(3, 3); });
        else f.QN_Ordens_TrocaSequencia(3, 3);
    });
    auto quoteDoc = [this] { return newDocument(QStringLiteral("ORC"), QStringLiteral("C001")); };
    // Marked N alone: a normal call leaves the 77, a refusal replaces it with 5555, and a raised
    // error arrives with a source other than the facade's own member.
    add(32, "TESSOM_DocValidar", "N", "DocumentoComercial", "Validar", [=, this](bool) {
        VBA::Variant d = quoteDoc();
        f.TESSOM_DocValidar(NaoAplicavel, d);
    });
    add(33, "TESSOM_DocInserir", "N", "DocumentoComercial", "Validar", [=, this](bool) {
        VBA::Variant d = quoteDoc();
        f.TESSOM_DocInserir(NaoAplicavel, d);
    });
    // The insert comes first because a change needs a stored document. The fault on Alterar lets
    // that insert pass and hits only the second call.
    add(34, "TESSOM_DocAlterar", "N", "DocumentoComercial", "Alterar", [=, this](bool) {
        VBA::Variant d = quoteDoc();
        f.TESSOM_DocInserir(NaoAplicavel, d);
        f.TESSOM_DocAlterar(NaoAplicavel, d);
    });
    add(35, "TESSOM_DocLer", "N", "DocumentoComercial", "Ler", [=, this](bool) {
        KeyDocumNext k = insertedQuote(Finalizado);
        VBA::Variant d = f.NxtAlloc_DocumentoComercial();
        f.TESSOM_DocLer(k, d);
    });
    // No R here, unlike the other ZB_ rows: a raised error must come out under a source other than
    // this member's name.
    add(36, "ZB_OrcamentoVendaInserir", "EN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString tipo = QStringLiteral("ORC"), sector = QStringLiteral("LOG"), terceiro = QStringLiteral("C001"), p = proc,
                arm = QStringLiteral("A1");
        int16_t serie = 1;
        A a = arts(), e = A({QString(), QString()}, 0);
        D q = qty();
        int32_t numero = -1;
        f.ZB_OrcamentoVendaInserir(NaoAplicavel, tpDefault, tipo, sector, serie, terceiro, p, {}, {}, {}, arm, a, q, q, e, e, q, numero);
    });
    add(37, "ZB_MovSaidaDeConsumoCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc;
        A a = arts();
        // pr starts empty and the member fills it with the prices it used. The lots pointer on the
        // next line stays null, as the row passes no lots.
        D q = qty(), pr;
        DAL_Next::LotsPtr l;
        KeyDocumNext k;
        f.ZB_MovSaidaDeConsumoCriar(tpDefault, t, p, a, q, pr, l, k);
    });
    add(38, "ZB_MovDevolucaoSaidaDeConsumoCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc;
        A a = arts();
        D q = qty();
        DAL_Next::LotsPtr l;
        KeyDocumNext k;
        f.ZB_MovDevolucaoSaidaDeConsumoCriar(tpDefault, t, p, a, q, l, k);
    });
    add(39, "ZB_MovEntradaProducaoCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc;
        A a = arts();
        D q = qty(), pr = qty();
        KeyDocumNext k;
        f.ZB_MovEntradaProducaoCriar(tpDefault, t, p, a, q, pr, k);
    });
    add(40, "ZB_MovEntradaProdMultiArmCriar", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        QString p = proc;
        A a = arts(), arm = A({QString(), QStringLiteral("A3")}, 0);
        D q = qty(), pr = qty();
        DAL_Next::LotsPtr l;
        KeyDocumNext k;
        f.ZB_MovEntradaProdMultiArmCriar(tpDefault, t, p, a, q, pr, arm, l, k);
    });
    // The document families: one line of TB002, refused at the insert when the fault fires.
    auto docArgs = [] {
        // One struct holds the arguments the document rows share, and each call to docArgs returns
        // a new one. The arrays all run from 0 to 1, so index 1, the line of TB002, is valid in
        // each of them, and e serves for the texts a row leaves blank.
        struct Args {
            DAL_Next::TextArray art{{QString(), QStringLiteral("TB002")}, 0}, none{{QString(), QString()}, 0},
                arm{{QString(), QStringLiteral("A1")}, 0};
            DAL_Next::NumberArray one{{0, 1}, 0}, zero{{0, 0}, 0};
            VBA::BoundedArray<int16_t> tipos{{0, 1}, 0};
            DAL_Next::LotsPtr lots;
            KeyDocumNext key;
            QString e;
        };
        return Args{};
    };
    const QString data = QStringLiteral("03-04-2024");
    // Documents made before any fault is armed, for the members that change or copy one.
    const KeyDocumNext toAlter = insertedQuote(Finalizado), toClone = insertedQuote(Finalizado);
    // Each run inserts its own quote, since a successful removal leaves nothing for the next run
    // to remove. The fault on Remover does not touch that insert.
    add(18, "RemoverDocumento", "ERN", "DocumentoComercial", "Remover", [=, this](bool) {
        KeyDocumNext k = insertedQuote(Finalizado);
        f.RemoverDocumento(NaoAplicavel, k);
    });
    add(19, "LoadDocumento", "ERN", "", "", [=, this](bool faulty) {
        KeyDocumNext k;
        // The normal query matches no row but is valid SQL, so it gives an empty recordset. The
        // faulty one names a missing table. With two queries in one call the row cannot use
        // loadCancelled and repeats its handling of the Cancel answer.
        QString cab = faulty ? QStringLiteral("SELECT * FROM NAOEXISTE") : QStringLiteral("SELECT * FROM DOCGCCAB WHERE 1 = 0"),
                lin = QStringLiteral("SELECT * FROM DOCGCLIN WHERE 1 = 0");
        ADODB::RecordsetPtr a, b;
        if (faulty) ui.msg->answer(Ui::vbCancel);
        try {
            f.LoadDocumento(k, cab, lin, a, b);
        } catch (...) {
            ui.msg->answers.clear();
            throw;
        }
    });
    add(29, "KJ_ActualizarPrcCustoMedio", "ERN", "DocumentoComercial", "Alterar", [=, this](bool) {
        const KeyDocumNext k = insertedQuote(Finalizado);
        // A recordset built in memory, with no connection: its fields must be appended before
        // Open, and the member then reads the row as if it came from a query.
        auto rs = ADODB::Recordset::create();
        rs->Fields()->Append(QStringLiteral("OrdemId"), ADODB::adVarWChar, 40);
        rs->Fields()->Append(QStringLiteral("DN_NumDoc"), ADODB::adInteger);
        rs->Fields()->Append(QStringLiteral("DN_Ano"), ADODB::adSmallInt);
        rs->Fields()->Append(QStringLiteral("DN_Serie"), ADODB::adSmallInt);
        rs->Fields()->Append(QStringLiteral("DN_TPDoc"), ADODB::adVarWChar, 3);
        rs->Open();
        // Names and values are paired by position, so the two lists must keep the same order. The
        // row names article TB002 and the key of the quote inserted above.
        rs->AddNew(QStringList{QStringLiteral("OrdemId"), QStringLiteral("DN_NumDoc"), QStringLiteral("DN_Ano"), QStringLiteral("DN_Serie"),
                               QStringLiteral("DN_TPDoc")},
                   VBA::VariantArray{QStringLiteral("TB002"), k.lNumDoc, k.iAno, k.iSerie, k.sTpDoc});
        VBA::Currency cost = VBA::CCur(VBA::Variant(3));
        f.KJ_ActualizarPrcCustoMedio(NaoAplicavel, rs, cost);
    });
    add(41, "WK_DocGenInserir", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.WK_DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("ORC"), a.e, int16_t(1), QStringLiteral("C001"), a.e, a.e, data, a.e,
                           QStringLiteral("A1"), false, a.e, a.art, a.none, a.one, a.zero, a.none, a.key);
    });
    add(42, "WK_DocNotaCreditoInserir", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.WK_DocNotaCreditoInserir(NaoIndicado, a.e, a.e, tpDefault, QStringLiteral("NC"), a.e, int16_t(1), QStringLiteral("C001"), a.e,
                                   a.e, data, a.e, QStringLiteral("A1"), false, a.e, a.art, a.none, a.one, a.zero, a.none, a.key);
    });
    add(43, "WK_DocGenInserirTipoLinha", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.WK_DocGenInserirTipoLinha(NaoIndicado, tpDefault, QStringLiteral("ORC"), a.e, int16_t(1), QStringLiteral("C001"), a.e, a.e,
                                    data, a.e, QStringLiteral("A1"), false, a.e, a.art, a.none, a.one, a.zero, a.none, a.tipos, a.key);
    });
    add(44, "WK_DocGenAlterar", "ERN", "DocumentoComercial", "Validar", [=, this](bool) {
        auto a = docArgs();
        // The key selects the document to change, here the same stored quote in each run. The
        // fault sits on Validar, while the TESSOM_DocAlterar row arms Alterar.
        a.key = toAlter;
        f.WK_DocGenAlterar(NaoIndicado, QStringLiteral("ORC"), a.e, int16_t(1), QStringLiteral("C001"), a.e, a.e, data, a.e,
                           QStringLiteral("A1"), a.art, a.none, a.one, a.zero, a.none, a.key);
    });
    add(45, "WK_DocGenRemover", "ERN", "DocumentoComercial", "Remover", [=, this](bool) {
        KeyDocumNext k = insertedQuote(Finalizado);
        NextError own{-1, QString()};
        f.WK_DocGenRemover(NaoAplicavel, k, own);
        // The caller's record and the last error must agree after the call, both on success and on
        // a refusal. A raise leaves before this line.
        EXPECT_EQ(own.lUltimoErro, f.ErroNumero());
    });
    add(46, "NxtDocComercialCriar", "R", "", "", [=, this](bool) { EXPECT_NE(f.NxtDocComercialCriar(), nullptr); }, false);
    add(47, "DocGenInserirMultiArm", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.DocGenInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("ORC"), a.e, int16_t(1), QStringLiteral("C001"), a.e, a.e, 0.0,
                                data, a.e, false, a.e, a.e, a.art, a.none, a.one, a.zero, a.none, a.arm, a.zero, a.none, a.lots, a.key);
    });
    add(48, "DocGTInserirMultiArm", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.DocGTInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("GR"), a.e, int16_t(1), QStringLiteral("C001"), a.e, a.e, 0.0,
                               data, a.e, false, a.e, a.e, a.art, a.none, a.one, a.zero, a.none, a.arm, a.zero, a.none, a.lots, a.e,
                               a.e, a.e, a.e, a.e, a.e, a.e, a.e, a.e, a.e, a.e, a.key);
    });
    add(49, "DocNotaCreditoInserirMultiArm", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.DocNotaCreditoInserirMultiArm(NaoIndicado, a.e, a.e, tpDefault, QStringLiteral("NC"), a.e, int16_t(1), QStringLiteral("C001"),
                                        a.e, a.e, 0.0, data, a.e, false, a.e, a.e, a.art, a.none, a.one, a.zero, a.none, a.arm, a.zero,
                                        a.none, a.lots, a.key);
    });
    add(50, "DocGenClonarComo", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        // The copy's key names type ECL and series 1, with year and number at 0. The source key is
        // copied again for each run.
        KeyDocumNext from = toClone, to{0, QStringLiteral("ECL"), 1, 0};
        f.DocGenClonarComo(NaoIndicado, from, to, data);
    });
    // Opens the transaction that the next slot, TransaccaoTerminar, closes. Neither row has a
    // refusal or raise run, so the two calls stay paired.
    add(62, "TransaccaoIniciar", "", "", "", [=, this](bool) { f.TransaccaoIniciar(); }, false);
    add(63, "TransaccaoTerminar", "", "", "", [=, this](bool) { f.TransaccaoTerminar(); }, false);
    // Cancelling removes the document inserted inside the transaction, and that removal is where
    // the fault on Remover strikes.
    add(64, "TransaccaoCancelar", "C", "DocumentoComercial", "Remover", [=, this](bool) {
        f.TransaccaoIniciar();
        // The insert is only preparation. Saving the last error around it makes sure that what the
        // test sees afterwards comes from the cancel alone.
        const auto saved = f.lastError();
        insertedQuote(Finalizado);
        f.lastError() = saved;
        f.TransaccaoCancelar();
    });
    // The refusal must stay out of the last error, as the caller hands over a record of its own
    // for it.
    add(66, "MarcarTotalmenteConvertido", "", "DocumentoComercial", "Alterar", [=, this](bool) {
        KeyDocumNext k = insertedQuote(Finalizado);
        NextError own{-1, QString()};
        f.MarcarTotalmenteConvertido(NaoAplicavel, k, own);
    });
    add(82, "WK_DocGenInserirAuto", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.WK_DocGenInserirAuto(NaoIndicado, tpDefault, QStringLiteral("ORC"), a.e, int16_t(1), QStringLiteral("C001"), a.e, a.e, data, a.e,
                               QStringLiteral("A1"), false, a.e, a.art, a.none, a.one, a.zero, a.none, a.e, a.e, a.key);
    });
    add(83, "DocGenInserirMultiArmAuto", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        f.DocGenInserirMultiArmAuto(NaoIndicado, tpDefault, QStringLiteral("ORC"), a.e, int16_t(1), QStringLiteral("C001"), a.e, a.e, 0.0,
                                    data, a.e, false, a.e, a.e, a.art, a.none, a.one, a.zero, a.none, a.arm, a.zero, a.none, a.lots,
                                    a.e, a.e, a.key);
    });
    add(85, "DocNotaCreditoInserirMultiArmAuto", "ERN", "DocumentoComercial", "Inserir", [=, this](bool) {
        auto a = docArgs();
        // Filled beforehand with 42 to show that this member leaves the caller's record alone and
        // reports through the last error instead.
        NextError kept{42, QStringLiteral("meu")};
        f.DocNotaCreditoInserirMultiArmAuto(NaoIndicado, a.e, a.e, tpDefault, QStringLiteral("NC"), a.e, int16_t(1), QStringLiteral("C001"),
                                            a.e, a.e, 0.0, data, a.e, false, a.e, a.e, a.art, a.none, a.one, a.zero, a.none, a.arm,
                                            a.zero, a.none, a.lots, a.e, a.e, a.key, kept);
        EXPECT_EQ(kept.lUltimoErro, 42);
    });
    add(51, "DocGenCalculaDesconto", "R", "ExcepDescontosComissoes", "CalcularDescontoComissao", [=, this](bool) {
        QString c;
        f.DocGenCalculaDesconto({}, {}, {}, QStringLiteral("TB001"), {}, QStringLiteral("C001"), VBA::CDate(QStringLiteral("2024-06-01")),
                                1, 1, 0, c);
    });
    // Entry i here names member i in the pointer array inside the closure, and both must keep the
    // same order. Index 0 is slot 52 and index 9 is slot 61, so the loop's 10 must match both
    // lengths.
    const char* allocs[] = {"NxtAlloc_ParametrosAplicacao", "NxtAlloc_Artigos", "NxtAlloc_Clientes", "NxtAlloc_Fornecedores",
                            "NxtAlloc_DocumentoComercial", "NxtAlloc_DocumentosGcLin", "NxtAlloc_LotesLinha",
                            "NxtAlloc_DocumentoContabilistico", "NxtAlloc_DocumentoFinanceiro", "NxtAlloc_DocumentosCcLin"};
    for (int i = 0; i < 10; ++i) {
        add(52 + i, allocs[i], "", "", "", [=, this](bool) {
            // i is copied into each closure, so every row keeps its own index after the loop ends.
            // The brackets in (f.*members[i])() are needed because a call binds tighter than .*
            // does.
            VBA::Variant (BAL_Next::*members[])() = {&BAL_Next::NxtAlloc_ParametrosAplicacao, &BAL_Next::NxtAlloc_Artigos,
                                                     &BAL_Next::NxtAlloc_Clientes, &BAL_Next::NxtAlloc_Fornecedores,
                                                     &BAL_Next::NxtAlloc_DocumentoComercial, &BAL_Next::NxtAlloc_DocumentosGcLin,
                                                     &BAL_Next::NxtAlloc_LotesLinha, &BAL_Next::NxtAlloc_DocumentoContabilistico,
                                                     &BAL_Next::NxtAlloc_DocumentoFinanceiro, &BAL_Next::NxtAlloc_DocumentosCcLin};
            EXPECT_TRUE(erp::isObject((f.*members[i])()));
        }, false);
    }
    add(65, "Inserir", "", "", "", [=, this](bool faulty) {
        // The caller's own record: it takes the refusal, the last error does not.
        ADODB::RecordsetPtr docs = f.TemplateCabecalho(), lin = f.TemplateLinhas(), lot = f.TemplateLotes();
        docs->AddNew();
        docs->setValue(QStringLiteral("TPDOC"), QStringLiteral("ORC"));
        docs->setValue(QStringLiteral("SERIE"), int16_t(1));
        docs->setValue(QStringLiteral("TERCEIRO"), faulty ? QStringLiteral("C404") : QStringLiteral("C001"));
        docs->setValue(QStringLiteral("DATA"), VBA::CDate(QStringLiteral("2024-04-03")));
        docs->Update();
        KeyDocumNext k;
        NextError own{-1, QString()};
        const bool ok = f.Inserir(NaoAplicavel, docs, lin, lot, k, own);
        EXPECT_EQ(ok, !faulty);
        EXPECT_EQ(own.lUltimoErro, faulty ? 203 : -1);
    }, false);
    add(67, "TemplateCabecalho", "", "", "", [=, this](bool) { f.TemplateCabecalho(); }, false);
    add(68, "TemplateLinhas", "", "", "", [=, this](bool) { f.TemplateLinhas(); }, false);
    add(69, "TemplateLotes", "", "", "", [=, this](bool) { f.TemplateLotes(); }, false);
    // Getter and setter share a name but take two slots, 70 and 71. Neither carries R, so the name
    // is not compared with an error source.
    add(70, "LigaContabilidade", "", "", "", [=, this](bool) { (void)f.LigaContabilidade(); }, false);
    add(71, "LigaContabilidade", "", "", "", [=, this](bool) { f.setLigaContabilidade(false); }, false);
    add(72, "ErroNumero", "", "", "", [=, this](bool) { (void)f.ErroNumero(); }, false);
    add(73, "ErroDescricao", "", "", "", [=, this](bool) { (void)f.ErroDescricao(); }, false);
    add(74, "UsaDescricao", "", "", "", [=, this](bool) { f.UsaDescricao(false); }, false);
    add(75, "UsaPrecoUnitario", "", "", "", [=, this](bool) { f.UsaPrecoUnitario(false); }, false);
    add(76, "UsaDescontoLinha", "", "", "", [=, this](bool) { f.UsaDescontoLinha(false); }, false);
    add(77, "UsaDescontoLinhaComposto", "", "", "", [=, this](bool) { f.UsaDescontoLinhaComposto(false); }, false);
    // Expected true although slots 3 and 71 have already passed false to LigacaoCtb and
    // setLigaContabilidade, so the answer does not follow those calls.
    add(78, "TemLigacaoContabilidade", "", "", "", [=, this](bool) { EXPECT_TRUE(f.TemLigacaoContabilidade()); }, false);
    add(79, "RegimeIVANacional", "", "", "", [=, this](bool) { EXPECT_EQ(f.RegimeIVANacional(), QStringLiteral("1")); }, false);
    add(80, "MoedaNacional", "", "", "", [=, this](bool) { EXPECT_EQ(f.MoedaNacional(), QStringLiteral("EUR")); }, false);
    add(81, "UsaLogQuarnel", "", "", "", [=, this](bool) { f.UsaLogQuarnel(false); }, false);
    add(84, "NxtAlloc_NumSerieLinha", "", "", "", [=, this](bool) { EXPECT_TRUE(erp::isObject(f.NxtAlloc_NumSerieLinha())); }, false);
    // Rows are added out of order, such as 18 and 19 after 40. Both the numbering check and the
    // order of the runs rely on this sort, for instance slot 62 opening the transaction that 63
    // ends.
    std::sort(s.begin(), s.end(), [](const Slot& a, const Slot& b) { return a.number < b.number; });
    return s;
}

TEST_F(FacadeSlots, EveryMemberKeepsTheErrorConventionOfItsSlot)
{
    const QList<Slot> all = table();
    // The whole interface, slot by slot.
    for (int i = 0; i < all.size(); ++i) ASSERT_EQ(all[i].number, i + 1) << all[i].name.toStdString();
    ASSERT_EQ(all.size(), 85);
    for (const Slot& slot : all) {
        const std::string at = std::to_string(slot.number) + " " + slot.name.toStdString();
        // A normal call: members marked E clear the last error, the others leave it.
        f.lastError() = {77, QStringLiteral("antes")};
        slot.call(false);
        // E asks only that the 77 is gone: a success with -1 and a refusal with a number of the
        // ERP's own both count as cleared.
        if (slot.marks.contains(u'E')) EXPECT_NE(f.ErroNumero(), 77) << at;
        else EXPECT_EQ(f.ErroNumero(), 77) << at;
        // A forced refusal: members marked N (or C) leave it in the last error.
        if (!slot.faultClass.isEmpty()) {
            f.lastError() = {77, QStringLiteral("antes")};
            Journal::clearFaults();
            // Without the last argument the ERP refuses and the member can answer normally; with
            // true, as in the raise run, it throws. Faults are cleared first so that only this one
            // is armed.
            Journal::failNext(slot.faultClass, slot.faultMember, kForcedNumber, kForcedText);
            try {
                // Passes false although a fault is armed: true would also set off a row's own way
                // of failing.
                slot.call(false);
            } catch (const VBA::Error& e) {   // a property refuses by raising: seen in the raise run
                (void)e;
            }
            if (slot.marks.contains(u'N') || slot.marks.contains(u'C')) {
                qint32 n = 0;
                QString text;
                // Comes before ErroNumero and ErroDescricao, which must still find the same values
                // afterwards, so reading the error through UltimoErro may not clear it.
                f.UltimoErro(n, text);
                EXPECT_EQ(n, kForcedNumber) << at;
                EXPECT_EQ(text, kForcedText) << at;
                EXPECT_EQ(f.ErroNumero(), kForcedNumber) << at;
                EXPECT_EQ(f.ErroDescricao(), kForcedText) << at;
            } else {
                // The value may be 77 or whatever the member set itself; only the forced number
                // would show that the refusal had been handed on.
                EXPECT_NE(f.ErroNumero(), kForcedNumber) << at;
            }
        }
        // A raised error: R members raise it again under their own name.
        if (slot.raises) {
            Journal::clearFaults();
            // Rows without a fault class skip this and fail through the true passed to call, for
            // example with a missing table or a closed connection.
            if (!slot.faultClass.isEmpty())
                Journal::failNext(slot.faultClass, slot.faultMember, kForcedNumber, kForcedText, true);
            // Stays empty when nothing is raised, so the check after the call also catches a
            // member that swallowed the error.
            QString source;
            try {
                slot.call(true);
            } catch (const VBA::Error& e) {
                source = e.Source();
            }
            EXPECT_FALSE(source.isEmpty()) << at;
            // For slot 6 the source must read "BAL_Next: LerArtigo". A row without R must still
            // raise, but under some other name.
            if (slot.marks.contains(u'R')) EXPECT_EQ(source, QStringLiteral("BAL_Next: ") + slot.name) << at;
            else EXPECT_NE(source, QStringLiteral("BAL_Next: ") + slot.name) << at;
        }
        // A fault the row never reached would otherwise fire in the normal run of the next slot.
        Journal::clearFaults();
    }
}

} // namespace
