#pragma once
// A started ERP session on the stand-in's MariaDB database for the document tests, with the
// journal and the injected faults cleared, and helpers to build, insert and look up documents.
// The stock of every warehouse and lot is put back as it was after each test, so that the
// documents these tests insert leave the program's other tests their seed stock.
#include "AtomicFile.h"
#include "Clock.h"
#include "ErpSessionFixture.h"
#include "LogErrosApi.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

class ErpDocFixture : public VeltrixNextApi::testing::ErpSession {
protected:
    void SetUp() override
    {
        ErpSession::SetUp();
        if (!sessionStarted()) return;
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
        VBA::Variant doc = newDocument(tipo, terceiro);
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
};

// Failure logs against golden files: the log's clock stopped at 15-03-2024 14:05:09, the log
// file removed before each test.
class ErpDocLogFixture : public ErpDocFixture {
protected:
    void SetUp() override
    {
        ErpDocFixture::SetUp();
        VeltrixNextApi::clock::set([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
        if (db) QFile::remove(logFile());
    }
    void TearDown() override
    {
        VeltrixNextApi::clock::set({});
        ErpDocFixture::TearDown();
    }
    QString logFile() const { return QDir(db->logFolder()).filePath(VeltrixNextApi::LogErrosApi::fileName()); }
};

// Arrays of lines as the document members read them: element 0 is never read, the lines are
// the values given, from index 1.
inline VBA::BoundedArray<QString> linesOfTexts(std::initializer_list<QString> v)
{
    VBA::BoundedArray<QString> a(0, long(v.size()));
    long i = 1;
    for (const auto& s : v) a[i++] = s;
    return a;
}
inline VBA::BoundedArray<double> linesOfNumbers(std::initializer_list<double> v)
{
    VBA::BoundedArray<double> a(0, long(v.size()));
    long i = 1;
    for (double d : v) a[i++] = d;
    return a;
}
