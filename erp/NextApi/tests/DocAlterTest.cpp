// Replacing a document's contents under its key against the ERP stand-in: the same key and
// series counter after success, another series, new contents refused before anything is removed
// or after the removal (the old document put back), and an error inside a client transaction.
#include "ErpDocFixture.h"
#include "LogErrosApi.h"
#include "Locale.h"
#include "Recordset.h"
#include <QDir>
#include <QFile>

using namespace VeltrixNextApi;
using SageApiNextPlus::Journal;

namespace {

class DocAlter : public ErpDocLogFixture {
protected:
    long counter(const QString& tipo, int serie)
    {
        return VBA::CLng(scalar(
            QStringLiteral("SELECT COALESCE((SELECT NUM FROM NUMDOC WHERE DOC = '%1' AND SERIE = %2 AND ANO = 2024), 0)").arg(tipo).arg(serie)));
    }
    QStringList articles(const KeyDocumNext& k)
    {
        QStringList out;
        auto rs = db->connection()->Execute(QStringLiteral("SELECT ARTIGO, QUANT FROM DOCGCLIN") + where(k, "TPDOCUM") +
                                            " ORDER BY NUMLINHA, ID");
        for (; !rs->EOF_(); rs->MoveNext())
            out << VBA::CStr(rs->Fields()->Item(0)->Value()) + u'x' + QString::number(VBA::CDbl(rs->Fields()->Item(1)->Value()));
        return out;
    }
    // Alters the document to the given customer and lines.
    bool alter(KeyDocumNext& key, NextError& e, const QString& terceiro = QStringLiteral("C001"),
               const QString& tipo = QStringLiteral("FA"), int16_t serie = 1)
    {
        return w().DocGenAlterar(NaoIndicado, tipo, QStringLiteral("LOG"), serie, terceiro, QStringLiteral("P-2"), {},
                                 QStringLiteral("03-04-2024"), QStringLiteral("Alterado"), QStringLiteral("A1"), art, nome, quant,
                                 preco, notas, key, e);
    }
    VBA::BoundedArray<QString> art = linesOfTexts({QStringLiteral("VR001"), QStringLiteral("TB001")});
    VBA::BoundedArray<QString> nome = linesOfTexts({QStringLiteral("Verniz"), QStringLiteral("Branco")});
    VBA::BoundedArray<double> quant = linesOfNumbers({5, 1});
    VBA::BoundedArray<double> preco = linesOfNumbers({9, 40});
    VBA::BoundedArray<QString> notas = linesOfTexts({QString(), QString()});
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
};

TEST_F(DocAlter, SameKeyAndCounterAfterSuccess)
{
    const KeyDocumNext original = inserted(QStringLiteral("FA"));
    const long before = counter(QStringLiteral("FA"), 1);
    KeyDocumNext key = original;
    NextError e{-1, {}};
    ASSERT_TRUE(alter(key, e)) << e.sTextoErro.toStdString();
    EXPECT_EQ(key.sTpDoc, original.sTpDoc);
    EXPECT_EQ(key.lNumDoc, original.lNumDoc);
    EXPECT_EQ(key.iSerie, original.iSerie);
    EXPECT_EQ(key.iAno, original.iAno);
    EXPECT_EQ(counter(QStringLiteral("FA"), 1), before);
    EXPECT_EQ(articles(key), (QStringList{QStringLiteral("VR001x5"), QStringLiteral("TB001x1")}));
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT OBSERV FROM DOCGCCAB") + where(key))), QStringLiteral("Alterado"));
    EXPECT_EQ(headerRows(key), 1);

    // Another series: inserted there with the key's number; the counter written back is the old row's.
    KeyDocumNext moved = key;
    const long series2 = counter(QStringLiteral("FA"), 2);
    ASSERT_TRUE(alter(moved, e, QStringLiteral("C001"), QStringLiteral("FA"), 2)) << e.sTextoErro.toStdString();
    EXPECT_EQ(moved.iSerie, 2);
    EXPECT_EQ(moved.lNumDoc, key.lNumDoc);
    EXPECT_EQ(headerRows(moved), 1);
    EXPECT_EQ(headerRows(key), 0);
    EXPECT_EQ(counter(QStringLiteral("FA"), 1), before);
    EXPECT_GE(counter(QStringLiteral("FA"), 2), series2);

    // No counter row for the key: an error before anything changes.
    KeyDocumNext noRow{2031, QStringLiteral("FA"), 1, 1};
    const auto r = TestSupport::raised([&] { alter(noRow, e); });
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocGenAlterar"));
}

TEST_F(DocAlter, RefusedNewContentsLeaveTheOldDocument)
{
    f.UsaLogQuarnel(true);
    const KeyDocumNext original = inserted(QStringLiteral("FA"), QStringLiteral("C001"), {{QStringLiteral("TB002"), 2}});
    const long before = counter(QStringLiteral("FA"), 1);

    // Refused by the validation before the removal: one block, nothing removed.
    KeyDocumNext key = original;
    NextError e{-1, {}};
    EXPECT_FALSE(alter(key, e, QStringLiteral("C404")));
    EXPECT_EQ(e.lUltimoErro, 203);
    EXPECT_EQ(articles(original), QStringList{QStringLiteral("TB002x2")});
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Remover")), 0);
    EXPECT_TRUE(sameAsGolden(fileBytes(logFile()), "docalter-prevalidation.log"));

    // Refused by the insert after the removal: two blocks, the old contents back under the number.
    QFile::remove(logFile());
    key = original;
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir"), 555, QStringLiteral("Inserção recusada"));
    EXPECT_FALSE(alter(key, e));
    EXPECT_EQ(e.lUltimoErro, 555);
    EXPECT_EQ(e.sTextoErro, QStringLiteral("Inserção recusada"));
    EXPECT_EQ(headerRows(original), 1);
    EXPECT_EQ(articles(original), QStringList{QStringLiteral("TB002x2")});
    EXPECT_EQ(counter(QStringLiteral("FA"), 1), before);
    EXPECT_TRUE(sameAsGolden(fileBytes(logFile()), "docalter-two-blocks.log"));
}

TEST_F(DocAlter, ErrorInsideAClientTransactionUndoesTheDeletes)
{
    const KeyDocumNext original = inserted(QStringLiteral("FA"), QStringLiteral("C002"), {{QStringLiteral("TB002"), 2}});
    const long before = counter(QStringLiteral("FA"), 1);
    // The ERP reports the removal done but leaves the rows: the client's deletes take them.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Remover"), 0, {});
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir"), 91, QStringLiteral("Ligação perdida"), true);
    ASSERT_TRUE(da->BeginTrans());
    KeyDocumNext key = original;
    NextError e{-1, {}};
    const auto r = TestSupport::raised([&] { alter(key, e); });
    EXPECT_EQ(r.number, 91);
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocGenAlterar"));
    EXPECT_FALSE(da->IsInTransaction());
    EXPECT_EQ(headerRows(original), 1);
    EXPECT_EQ(articles(original), QStringList{QStringLiteral("TB002x2")});
    EXPECT_EQ(counter(QStringLiteral("FA"), 1), before);

    // The ERP removed the document and the new insert raises: the old contents are put back.
    KeyDocumNext again = original;
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir"), 91, QStringLiteral("Ligação perdida"), true);
    const auto r2 = TestSupport::raised([&] { alter(again, e); });
    EXPECT_EQ(r2.number, 91);
    EXPECT_EQ(articles(original), QStringList{QStringLiteral("TB002x2")});
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT TERCEIRO FROM DOCGCCAB") + where(original))), QStringLiteral("C002"));
    EXPECT_EQ(counter(QStringLiteral("FA"), 1), before);
}

} // namespace
