// Discount exceptions of the ERP stand-in.
#include "Descontos.h"
#include "ErpErrors.h"
#include "VbError.h"
#include "ErpSession.h"
#include "Locale.h"

namespace SageApiNextPlus {

namespace {
// This field has no column because it is a second result: CalcularDescontoComissao fills it on
// each completed call.
const FieldDef kFields[] = {
    {"DescontoComposto", FieldKind::Text, nullptr},
};

// An empty criterion on a rule accepts any value. A filled one must equal the value apart from
// case, so a rule for one customer fails a query that names none.
bool matches(const QString& criterion, const QString& value) { return criterion.isEmpty() || criterion.compare(value, Qt::CaseInsensitive) == 0; }
} // namespace

QString findDiscount(const DiscountQuery& q)
{
    Session* ss = Session::current();
    if (!ss) return {};
    auto rs = ss->query(QStringLiteral("SELECT ID, ARTIGO, SUBFAM, FAMILIA, GRUPO, CLIENTE, GRPCLI, DESDE, ATE, QTDMIN, DESCONTOS FROM DESCEXCEP ORDER BY ID"));
    int bestScore = -1;
    QString best;
    for (; !rs->EOF_(); rs->MoveNext()) {
        auto text = [&](const char* c) { return VBA::CStr(VBA::NullTo(rs->value(QString::fromLatin1(c)), QString())).trimmed(); };
        if (!matches(text("ARTIGO"), q.artigo) || !matches(text("SUBFAM"), q.subFamilia) || !matches(text("FAMILIA"), q.familia)
            || !matches(text("GRUPO"), q.grupo) || !matches(text("CLIENTE"), q.cliente) || !matches(text("GRPCLI"), q.grupoClientes))
            continue;
        const VBA::Variant from = rs->value(QStringLiteral("DESDE")), to = rs->value(QStringLiteral("ATE"));
        if (!from.isNull() && q.data < VBA::CDate(from).toQDate()) continue;
        if (!to.isNull() && q.data > VBA::CDate(to).toQDate()) continue;
        if (q.quantidade < VBA::CDbl(rs->value(QStringLiteral("QTDMIN")))) continue;
        // Only the narrowest article criterion and the narrowest customer criterion count. A rule
        // for an article alone scores 64 and beats family plus customer, 16 + 2 = 18, so the
        // customer side only decides between rules of equal article level.
        const int score = (!text("ARTIGO").isEmpty() ? 64 : !text("SUBFAM").isEmpty() ? 32 : !text("FAMILIA").isEmpty() ? 16
                                                                    : !text("GRUPO").isEmpty() ? 8 : 0)
                        + (!text("CLIENTE").isEmpty() ? 2 : !text("GRPCLI").isEmpty() ? 1 : 0);
        // The strict comparison keeps the earlier row on a tie, which is the lowest ID through the
        // ORDER BY. Starting at -1 lets a rule with no criteria, score 0, still win.
        if (score > bestScore) {
            bestScore = score;
            best = text("DESCONTOS");
        }
    }
    return best;
}

double discountRate(const QString& composite)
{
    // Keeps the fraction left after each step: "10+5" gives 0.9 * 0.95 = 0.855, so 14.5 is
    // returned. An empty text gives 0, and a part that is not a number is skipped.
    double rest = 1.0;
    for (const QString& part : composite.split(u'+', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double d = part.trimmed().toDouble(&ok);   // stored in the invariant form
        if (ok) rest *= 1.0 - d / 100.0;
    }
    return (1.0 - rest) * 100.0;
}

ExcepDescontosComissoes::ExcepDescontosComissoes() : NextObject(QStringLiteral("ExcepDescontosComissoes"), kFields) {}

VBA::Currency ExcepDescontosComissoes::CalcularDescontoComissao(const VBA::VariantArray& p)
{
    // A missing or Null parameter reads as empty text, and number() turns blank text into 0.
    auto at = [&](int i) { return i < p.size() ? VBA::CStr(VBA::NullTo(p[i], QString())) : QString(); };
    auto number = [&](int i) {
        const QString t = at(i).trimmed();
        if (t.isEmpty()) return 0.0;
        const auto v = VBA::Locale::parseDouble(t);
        if (!v) raise(VBA::errTypeMismatch, QStringLiteral("Valor inválido no parâmetro %1: %2").arg(i).arg(t));
        return *v;
    };
    DiscountQuery q;
    q.grupo = at(1);
    q.familia = at(2);
    q.subFamilia = at(3);
    q.artigo = at(4);
    q.grupoClientes = at(5);
    q.cliente = at(6);
    const QString dateText = at(7).trimmed();
    const auto date = VBA::Locale::parseDate(dateText);
    if (!date) raise(VBA::errTypeMismatch, QStringLiteral("Data inválida no parâmetro 7: %1").arg(dateText));
    q.data = date->toQDate();
    const double amount = number(8);
    q.quantidade = number(9);
    number(10);   // the header discount is read (and checked) but the rules do not use it
    const QString composite = findDiscount(q);
    // Set even when no rule matched, so the text of an earlier call does not linger. For 200 and
    // "10+5" the amount returned is 29.
    setField(QStringLiteral("DescontoComposto"), composite);
    return VBA::CCur(amount * discountRate(composite) / 100.0);
}

VBA::Variant ExcepDescontosComissoes::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    found = true;
    if (name.compare(u"CalcularDescontoComissao", Qt::CaseInsensitive) == 0 && type != CallType::Let && type != CallType::Set) {
        requireArgs(args, 1, 2, name);
        // findDiscount answers an empty text without a session, which would pass for "no
        // discount"; raising here keeps the two cases apart.
        if (!Session::current()) raise(erpSemSessao, QStringLiteral("Sessão do ERP não iniciada."));
        return CalcularDescontoComissao(args[0].isArray() ? args[0].array() : VBA::VariantArray{});
    }
    if (name.compare(u"DescontoComposto", Qt::CaseInsensitive) == 0 && (type == CallType::Let || type == CallType::Set))
        raise(383, QStringLiteral("'DescontoComposto' property is read-only"));
    found = false;
    return {};
}

} // namespace SageApiNextPlus
