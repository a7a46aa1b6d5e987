#pragma once
// A facade with a started ERP session on the stand-in's MariaDB database, the journal and the
// injected faults cleared: the common ground of the document and operation fixtures.
#include "BAL_Next.h"
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "SageRegistration.h"
#include "ScriptedServices.h"
#include "modErrorHandling.h"
#include <gtest/gtest.h>

namespace VeltrixNextApi::testing {

class ErpSession : public ::testing::Test {
protected:
    // Skips the test when the peer is missing; a derived SetUp goes on only if sessionStarted().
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
    }
    bool sessionStarted() const { return db && !IsSkipped() && !HasFatalFailure(); }

    // A new document of the given type for a third party: series 1, dated 03-04-2024, no lines.
    VBA::Variant newDocument(const QString& tipo, const QString& terceiro)
    {
        VBA::Variant doc = f.NxtAlloc_DocumentoComercial();
        const VBA::Variant cab = erp::get(doc, QStringLiteral("Cab"));
        erp::let(cab, QStringLiteral("TipoDocumento"), tipo);
        erp::let(cab, QStringLiteral("Serie"), int16_t(1));
        erp::let(cab, QStringLiteral("Terceiro"), terceiro);
        erp::let(cab, QStringLiteral("Data"), QStringLiteral("03-04-2024"));
        return doc;
    }
    // The rows of a document's key, lines with typeColumn "TPDOCUM".
    static QString where(const KeyDocumNext& k, const char* typeColumn = "TPDOC")
    {
        return QStringLiteral(" WHERE %1 = '%2' AND SERIE = %3 AND NNUMDOC = %4 AND ANO = %5")
            .arg(QLatin1String(typeColumn), k.sTpDoc)
            .arg(k.iSerie)
            .arg(k.lNumDoc)
            .arg(k.iAno);
    }

    Ui::ScriptedServices ui;
    SageApiNextPlus::testing::ErpTestDatabase* db = nullptr;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> da;
    BAL_Next f;
};

} // namespace VeltrixNextApi::testing
