// Recordset Filter and Sort texts: any text filters and sorts a small recordset or raises a
// VBA::Error; a filter never shows a row twice nor more rows than there are.
#include "ADODB.h"
#include "VbError.h"
#include <cstdlib>

using namespace ADODB;

namespace {

// The recordset has no connection and lives in memory; it is built anew for each input, so no
// filter or sort carries over.
RecordsetPtr sample() {
    auto rs = Recordset::create();
    rs->Fields()->Append(QStringLiteral("Aplic"), adInteger);
    rs->Fields()->Append(QStringLiteral("Nome"), adVarChar, 50, adFldIsNullable);
    rs->Fields()->Append(QStringLiteral("Data"), adDate, 0, adFldIsNullable);
    rs->Fields()->Append(QStringLiteral("Preco"), adCurrency, 0, adFldIsNullable);
    rs->Fields()->Append(QStringLiteral("Qtd Total"), adDouble, 0, adFldIsNullable);
    rs->Open();
    // The rows mix a repeated Aplic, a "*" and a quote inside names, negative and extreme numbers,
    // and Nulls, given here as a null name and day 0. Preco is in ten-thousandths: 12345 is
    // 1.2345.
    const struct { int aplic; const char* nome; int day; qint64 preco; double qtd; } rows[] = {
        {1, "Vendas", 3, 12345, 1.5}, {2, "compras*", 1, -1, -0.0}, {3, nullptr, 0, 0, 1e308}, {1, "a'b", 31, 99990000, 2}};
    for (const auto& r : rows) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Aplic"), r.aplic);
        rs->setValue(QStringLiteral("Nome"), r.nome ? VBA::Variant(QString::fromUtf8(r.nome)) : VBA::Variant::Null());
        rs->setValue(QStringLiteral("Data"), r.day ? VBA::Variant(VBA::DateSerial(2024, 1, r.day)) : VBA::Variant::Null());
        rs->setValue(QStringLiteral("Preco"), VBA::Currency::fromRaw(r.preco));
        rs->setValue(QStringLiteral("Qtd Total"), r.qtd);
        rs->Update();
    }
    return rs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    auto rs = sample();
    try {
        rs->setFilter(VBA::Variant(text));
        if (rs->RecordCount() > 4) std::abort();
        long seen = 0;
        // A filter may match nothing, and MoveFirst on an empty recordset raises an error.
        if (rs->RecordCount() > 0) rs->MoveFirst();
        while (!rs->EOF_()) {
            rs->value(QStringLiteral("Nome"));
            rs->MoveNext();
            // A fifth step means a repeated row, and the limit also ends a walk that would never
            // reach EOF.
            if (++seen > 4) std::abort();
        }
    } catch (const VBA::Error&) {
    }
    try {
        // The filter is lifted first, because a sort must keep all four rows and the count below
        // checks that.
        rs->setFilter(VBA::Variant(QString()));
        rs->setSort(text);
        if (rs->RecordCount() != 4) std::abort();
        rs->MoveFirst();
    } catch (const VBA::Error&) {
    }
    return 0;
}
