#pragma once
// A facade with a started ERP session on the stand-in's MariaDB database, for the tests of the
// document and database operations; reads back rows through the test's own connection.
#include "ErpSessionFixture.h"
#include "LogErrosApi.h"
#include "Recordset.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace VeltrixNextApi::testing {

class NextSession : public ErpSession {
protected:
    // The documents made here move stock and lots: the next suite, whatever its order, starts
    // from the seed again.
    static void TearDownTestSuite()
    {
        if (auto* db = SageApiNextPlus::testing::ErpTestDatabase::instance()) db->reset();
    }
    void SetUp() override
    {
        ErpSession::SetUp();
        if (!sessionStarted()) return;
        QDir().mkpath(db->logFolder());
        QFile::remove(logPath());
    }
    void TearDown() override
    {
        SageApiNextPlus::Journal::clearFaults();
        if (db) db->endSession();
    }

    QString logPath() const { return QDir(db->logFolder()).filePath(LogErrosApi::fileName()); }
    QByteArray logText() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // One value of the test's own query.
    VBA::Variant scalar(const QString& sql) { return db->connection()->Execute(sql)->Fields()->Item(0)->Value(); }
    ADODB::RecordsetPtr rows(const QString& sql) { return db->connection()->Execute(sql); }
    // The document's lines as "ARTIGO/ARMAZEM/DESCR", in line order.
    QStringList linesOf(const KeyDocumNext& k)
    {
        QStringList out;
        for (auto rs = rows(QStringLiteral("SELECT ARTIGO, ARMAZEM, DESCR FROM DOCGCLIN") + where(k, "TPDOCUM")
                            + QStringLiteral(" ORDER BY NUMLINHA, ID"));
             !rs->EOF_(); rs->MoveNext())
            out << VBA::CStr(rs->value(QStringLiteral("ARTIGO"))) + u'/' + VBA::CStr(rs->value(QStringLiteral("ARMAZEM"))) + u'/'
                       + VBA::CStr(rs->value(QStringLiteral("DESCR")));
        return out;
    }
    bool allLineFlagsOff()
    {
        DAL_Next& w = f.worker();
        return !w.UsaDescricao() && !w.UsaPrecoUnitario() && !w.UsaDescontoLinha() && !w.UsaDescontoLinhaComposto();
    }
    void allLineFlagsOn()
    {
        f.UsaDescricao(true);
        f.UsaPrecoUnitario(true);
        f.UsaDescontoLinha(true);
        f.UsaDescontoLinhaComposto(true);
    }
    static VBA::BoundedArray<QString> texts(std::initializer_list<QString> items) { return VBA::BoundedArray<QString>(items, 0); }
    static VBA::BoundedArray<double> numbers(std::initializer_list<double> items) { return VBA::BoundedArray<double>(items, 0); }

    // An ORC of C001 with one TB002 line at no price, inserted through the facade with `origem`.
    KeyDocumNext insertedQuote(NextOrigemDocumento origem)
    {
        VBA::Variant doc = newDocument(QStringLiteral("ORC"), QStringLiteral("C001"));
        VBA::Variant line = f.NxtAlloc_DocumentosGcLin();
        erp::let(line, QStringLiteral("Artigo"), QStringLiteral("TB002"));
        erp::let(line, QStringLiteral("Armazem"), QStringLiteral("A1"));
        erp::let(line, QStringLiteral("Quantidade"), 1);
        VBA::VariantArray add{line};
        erp::call(doc, QStringLiteral("AdicionaLinha"), add);
        EXPECT_TRUE(f.TESSOM_DocInserir(origem, doc));
        return KeyDocumNext{2024, QStringLiteral("ORC"), 1,
                            VBA::CLng(erp::get(erp::get(doc, QStringLiteral("Cab")), QStringLiteral("NossoNoDocumento")))};
    }
};

// The seeded typings: raw materials in A2, finished goods in A3, sector PROD, series 1.
inline TipificacaoArmazem seededWarehouse(const QString& armazem)
{
    TipificacaoArmazem a;
    a.Armazem = armazem;
    a.Sector = QStringLiteral("PROD");
    a.DocTransf = QStringLiteral("TRF");
    a.DocSaidaCons = QStringLiteral("SCO");
    a.DocEntProd = QStringLiteral("EPR");
    a.DocGuiaEntFornecedor = QStringLiteral("GEF");
    a.DocGuiaRemessa = QStringLiteral("GR");
    a.DocDevolConsumo = QStringLiteral("DSC");
    a.SerieTransf = a.SerieSaidaCons = a.SerieEntProd = a.SerieGuiaEntFornecedor = a.SerieGuiaRemessa = a.SerieDevolConsumo = 1;
    return a;
}

inline TipificacaoTransf seededTyping()
{
    TipificacaoTransf t;
    t.ArmMatPrima = seededWarehouse(QStringLiteral("A2"));
    t.ArmFabrico = seededWarehouse(QStringLiteral("FAB"));
    t.ArmAcabados = seededWarehouse(QStringLiteral("A3"));
    t.Moeda = QStringLiteral("EUR");
    return t;
}

// Lots: (line, article, lot, quantity, their lot) each.
struct LotSpec {
    int linha;
    QString artigo, lote;
    double quantidade;
    QString vossoLote;
};
inline std::shared_ptr<cDocLotes> lotsOf(std::initializer_list<LotSpec> specs)
{
    auto lots = std::make_shared<cDocLotes>();
    for (const LotSpec& s : specs) {
        std::shared_ptr<colLotes> line = lots->LotesDaLinha(s.linha);
        line->Add(s.artigo, s.quantidade, s.lote, s.vossoLote);
        lots->SetLotesDaLinha(s.linha, line);
    }
    return lots;
}

} // namespace VeltrixNextApi::testing
