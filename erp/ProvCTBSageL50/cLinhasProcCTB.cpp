// The batch's collection of entry lines.
#include "cLinhasProcCTB.h"

#include "VbError.h"

#include <QScopeGuard>

namespace vexProvCTBSageL50 {

using namespace VBA;

namespace {

// The record's date form: two digits of day, a point, two of month, a point, four of year. The
// line's own check reads leading numbers and so takes blanks, "abc" or "1.1.2011" as dates.
bool inRecordDateForm(const QString& date) {
    if (date.size() != 10) return false;
    for (int i = 0; i < 10; ++i) {
        const QChar c = date[i];
        const bool ok = (i == 2 || i == 5) ? c == QLatin1Char('.') : (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!ok) return false;
    }
    return true;
}

} // namespace

std::shared_ptr<cLinhaProvCTB> cLinhasProcCTB::Add(const QString& DataMov, const QString& Conta, int16_t Diario,
                                                   int32_t NumeroDiario, int16_t CodigoDocumento,
                                                   int16_t /*NumeroDecimais*/, int32_t NumeroDocumento,
                                                   const QString& DescricaoMovimento, double Valor,
                                                   const QString& SinalDebCred, const QString& /*Livre*/,
                                                   const QString& Rubrica, const QString& CentroCusto,
                                                   int16_t GrupoTerceiros, int16_t NumeroTerceiro,
                                                   const QString& /*CrLf*/, const QString& sKey) {
    auto line = std::make_shared<cLinhaProvCTB>();
    // A line the accounting program would post wrongly is not kept: the first refusal is
    // raised. A third party of 0 means none and is left blank, as the record writes it.
    QString refusal;
    bool noThirdParty = false;
    const auto connection = QObject::connect(line.get(), &cLinhaProvCTB::Erro, [&](int, const QString& text) {
        if (refusal.isEmpty() && !noThirdParty) refusal = text;
    });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(connection); });
    line->setDataMov(DataMov);
    if (refusal.isEmpty() && !inRecordDateForm(line->DataMov())) refusal = QStringLiteral("Data inválida.");
    line->setConta(Conta);
    line->setDiario(Diario);
    line->setNumeroDiario(NumeroDiario);
    line->setCodigoDocumento(CodigoDocumento);
    line->setNumeroDocumento(NumeroDocumento);
    line->setDescricaoMovimento(DescricaoMovimento);
    line->setValor(Valor);
    line->setSinalDebCred(SinalDebCred);
    line->setRubrica(Rubrica);
    line->setCentroCusto(CentroCusto);
    noThirdParty = GrupoTerceiros == 0;
    line->setGrupoTerceiros(GrupoTerceiros);
    noThirdParty = NumeroTerceiro == 0;
    line->setNumeroTerceiro(NumeroTerceiro);
    if (!refusal.isEmpty()) Raise(errInvalidPropertyValue, QString(), refusal);
    m_lines.Add(Variant::fromObject(line), sKey);
    return line;
}

std::shared_ptr<cLinhaProvCTB> cLinhasProcCTB::Item(const Variant& vntIndexKey) const {
    const Variant& item = vntIndexKey.isString() ? m_lines.Item(CStr(vntIndexKey)) : m_lines.Item(CLng(vntIndexKey));
    return item.object<cLinhaProvCTB>();
}

void cLinhasProcCTB::Remove(const Variant& vntIndexKey) {
    if (vntIndexKey.isString()) m_lines.Remove(CStr(vntIndexKey));
    else m_lines.Remove(CLng(vntIndexKey));
}

} // namespace vexProvCTBSageL50
