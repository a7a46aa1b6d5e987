#pragma once
// Discount exceptions of the ERP stand-in (table DESCEXCEP).
//
// ExcepDescontosComissoes.CalcularDescontoComissao [parameters, -1]: the parameters are a text
// array, 1 article group, 2 family, 3 sub-family, 4 article, 5 customer group, 6 customer,
// 7 date, 8 line amount, 9 quantity, 10 header discount (7-10 written under the user's regional
// settings and read back through the locale service). It answers the discount amount (Currency)
// of the line amount and leaves the composite discount ("10+5") in DescontoComposto; no rule
// gives 0 and "". A value at 7-10 that does not read raises 13.
//
// The rule: every non-empty criterion must match, the date must lie between DESDE and ATE
// when they are set, the quantity reach QTDMIN; among matches the most specific wins (article,
// sub-family, family, group; customer over customer group), then the lowest ID. "10+5" takes
// 10 %, then 5 % of the rest: 14.5 % of the amount.
#include "NextObject.h"
#include <QDate>

namespace SageApiNextPlus {

struct DiscountQuery {
    QString grupo, familia, subFamilia, artigo, grupoClientes, cliente;
    QDate data;
    double quantidade = 0;
};

QString findDiscount(const DiscountQuery& q);
// The percentage a composite discount takes of an amount ("10+5" -> 14.5).
double discountRate(const QString& composite);

class ExcepDescontosComissoes : public NextObject {
    Q_OBJECT
public:
    ExcepDescontosComissoes();
    VBA::Currency CalcularDescontoComissao(const VBA::VariantArray& params);

protected:
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
    QStringList extraMembers() const override { return {QStringLiteral("CalcularDescontoComissao")}; }
};

} // namespace SageApiNextPlus
