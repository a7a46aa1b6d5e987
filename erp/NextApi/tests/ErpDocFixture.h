#pragma once
// A started ERP session on the stand-in's MariaDB database for the document tests, with the
// journal and the injected faults cleared, and helpers to build, insert and look up documents.
// The stock of every warehouse and lot is put back as it was after each test, so that the
// documents these tests insert leave the program's other tests their seed stock.
#include "AtomicFile.h"
#include "BAL_Next.h"
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "SageRegistration.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "modErrorHandling.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

class ErpDocFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        db = SageApiNextPlus::testing::ErpTestDatabase::instance(&why);
        if (!db) GTEST_SKIP() << why.toStdString();
        db->endSession();
        SageApiNextPlus::registerClasses();
        SageApiNextPlus::Journal::clear();
        SageApiNextPlus::Journal::clearFaults();
        da = std::make_shared<VeltrixDataAccess::CDataAccess>();
        ASSERT_TRUE(da->OpenConnection(db->connectionString()));
        f.setDataAccess(VBA::Variant::fromObject(da));
        ASSERT_TRUE(f.ApiInicia(db->iniFolder(), db->logFolder(), db->company(), db->login(), db->password()));
        for (auto rs = db->connection()->Execute(QStringLiteral("SELECT ARTIGO, ARMAZEM, EXISTENC FROM ARTARM")); !rs->EOF_();
             rs->MoveNext())
            stockRows << QStringLiteral("UPDATE ARTARM SET EXISTENC = %1 WHERE ARTIGO = '%2' AND ARMAZEM = '%3'")
                             .arg(VBA::CCur(rs->Fields()->Item(2)->Value()).toInvariant(),
                                  VBA::CStr(rs->Fields()->Item(0)->Value()), VBA::CStr(rs->Fields()->Item(1)->Value()));
        for (auto rs = db->connection()->Execute(QStringLiteral("SELECT ARTIGO, CODLOTE, ARMAZEM, QTDENT, QTDSID FROM ARTLOT"));
             !rs->EOF_(); rs->MoveNext())
            stockRows << QStringLiteral("UPDATE ARTLOT SET QTDENT = %1, QTDSID = %2 WHERE ARTIGO = '%3' AND CODLOTE = '%4' AND ARMAZEM = '%5'")
                             .arg(VBA::CCur(rs->Fields()->Item(3)->Value()).toInvariant(),
                                  VBA::CCur(rs->Fields()->Item(4)->Value()).toInvariant(),
                                  VBA::CStr(rs->Fields()->Item(0)->Value()), VBA::CStr(rs->Fields()->Item(1)->Value()),
                                  VBA::CStr(rs->Fields()->Item(2)->Value()));
    }
    void TearDown() override
    {
        SageApiNextPlus::registerClasses();
        if (db) {
            for (const QString& sql : stockRows) db->connection()->Execute(sql);
            db->endSession();
        }
    }
    VeltrixNextApi::DAL_Next& w() { return f.worker(); }

    // An ERP document of the given type for a customer, one line per (article, quantity).
    VBA::Variant document(const QString& tipo, const QString& terceiro,
                          const QList<QPair<QString, double>>& lines = {{QStringLiteral("TB002"), 2}})
    {
        VBA::Variant doc = f.NxtAlloc_DocumentoComercial();
        const VBA::Variant cab = VeltrixNextApi::erp::get(doc, QStringLiteral("Cab"));
        VeltrixNextApi::erp::let(cab, QStringLiteral("TipoDocumento"), tipo);
        VeltrixNextApi::erp::let(cab, QStringLiteral("Serie"), int16_t(1));
        VeltrixNextApi::erp::let(cab, QStringLiteral("Terceiro"), terceiro);
        VeltrixNextApi::erp::let(cab, QStringLiteral("Data"), QStringLiteral("03-04-2024"));
        for (const auto& [artigo, quant] : lines) {
            VBA::Variant line = f.NxtAlloc_DocumentosGcLin();
            VeltrixNextApi::erp::let(line, QStringLiteral("Artigo"), artigo);
            VeltrixNextApi::erp::let(line, QStringLiteral("Armazem"), QStringLiteral("A1"));
            VeltrixNextApi::erp::let(line, QStringLiteral("Quantidade"), quant);
            VeltrixNextApi::erp::let(line, QStringLiteral("PrecoUnitario"), 10.0);
            VBA::VariantArray add{line};
            VeltrixNextApi::erp::call(doc, QStringLiteral("AdicionaLinha"), add);
        }
        return doc;
    }
    // Inserts such a document outside any transaction bookkeeping of the test; its key.
    VeltrixNextApi::KeyDocumNext inserted(const QString& tipo = QStringLiteral("ORC"),
                                          const QString& terceiro = QStringLiteral("C001"),
                                          const QList<QPair<QString, double>>& lines = {{QStringLiteral("TB002"), 2}})
    {
        VBA::Variant doc = document(tipo, terceiro, lines);
        VeltrixNextApi::KeyDocumNext key;
        VeltrixNextApi::NextError e{-1, {}};
        const int32_t rc = w().DocComercialFinalizar(VeltrixNextApi::NaoIndicado, 0, doc, 0, key, e);
        EXPECT_EQ(rc, 0) << e.sTextoErro.toStdString();
        return key;
    }
    // The first column of the first row of a query (Null when no row).
    VBA::Variant scalar(const QString& sql)
    {
        auto rs = db->connection()->Execute(sql);
        if (rs->EOF_()) return VBA::Variant::Null();
        return rs->Fields()->Item(0)->Value();
    }
    static QString where(const VeltrixNextApi::KeyDocumNext& k, const char* typeColumn = "TPDOC")
    {
        return QStringLiteral(" WHERE %1 = '%2' AND SERIE = %3 AND NNUMDOC = %4 AND ANO = %5")
            .arg(QLatin1String(typeColumn), k.sTpDoc)
            .arg(k.iSerie)
            .arg(k.lNumDoc)
            .arg(k.iAno);
    }
    long headerRows(const VeltrixNextApi::KeyDocumNext& k)
    {
        return VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB") + where(k)));
    }
    long lineRows(const VeltrixNextApi::KeyDocumNext& k)
    {
        return VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCLIN") + where(k, "TPDOCUM")));
    }
    // Members called on objects of a class, leaving out the property reads and writes.
    static QStringList actions(const QString& className, const QStringList& members)
    {
        QStringList out;
        for (const auto& j : SageApiNextPlus::Journal::calls(className))
            if (members.contains(j.member, Qt::CaseInsensitive)) out << j.member;
        return out;
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Whether `actual` is the golden file `name` of tests/data; VELTRIX_UPDATE_GOLDEN=1 rewrites it.
    static bool sameAsGolden(const QByteArray& actual, const char* name)
    {
        const QString path = QDir(TestSupport::dataDir()).filePath(QString::fromLatin1(name));
        if (qEnvironmentVariableIsSet("VELTRIX_UPDATE_GOLDEN")) VBA::writeFileAtomically(path, actual);
        return actual == fileBytes(path);
    }

    QStringList stockRows;   // the statements that put the stock back
    Ui::ScriptedServices ui;
    SageApiNextPlus::testing::ErpTestDatabase* db = nullptr;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> da;
    VeltrixNextApi::BAL_Next f;
};
