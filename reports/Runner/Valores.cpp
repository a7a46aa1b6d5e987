/*
 * Turns texts into typed parameter values and gives them to a report. atribuiValores takes the
 * parameters in prompt order and passes each text to atribuiTexto, which splits string parameters
 * itself and leaves other types to valorDoTexto.
 */
#include "Valores.h"
#include "CRAXDRT.h"
#include "Ordenador.h"
#include "Services.h"
#include "VbError.h"

namespace ReportRunner {

bool tipoNumerico(int t) { return t == CRAXDRT::crNumberParameter || t == CRAXDRT::crCurrencyParameter; }
bool tipoData(int t) { return t == CRAXDRT::crDateParameter || t == CRAXDRT::crDateTimeParameter; }

QString tipoDoCampo(const CRAXDRT::ParameterFieldDefinition& p) {
    const int t = p.ValueType();
    // The order of the tests decides: a date parameter that allows several values is still "D",
    // and one with both several values and defaults is "L".
    if (tipoData(t)) return QStringLiteral("D");
    if (t == CRAXDRT::crBooleanParameter) return QString();
    if (p.EnableMultipleValues()) return QStringLiteral("L");
    if (p.NumberOfDefaultValues() < 1) return QStringLiteral("T");
    return QStringLiteral("C");
}

VBA::Variant valorDoTexto(const QString& texto, int valueType) {
    // Blank is answered here, before the conversion, and yields a zero of the parameter's own
    // type.
    if (valueType == CRAXDRT::crCurrencyParameter)
        return texto.trimmed().isEmpty() ? VBA::Variant(VBA::Currency()) : VBA::Variant(VBA::CCur(texto));
    if (valueType == CRAXDRT::crNumberParameter)
        return texto.trimmed().isEmpty() ? VBA::Variant(0.0) : VBA::Variant(VBA::CDbl(texto));
    if (tipoData(valueType)) {
        const VBA::Date d = VBA::CDate(texto);
        return VBA::DateSerial(VBA::Year(d), VBA::Month(d), VBA::Day(d));
    }
    if (valueType == CRAXDRT::crBooleanParameter) return texto == QStringLiteral("Verdadeiro");
    return texto;
}

void atribuiTexto(CRAXDRT::ParameterFieldDefinition& parametro, const QString& texto) {
    // Clearing comes first, so an empty text leaves a string parameter with no current value
    // instead of its old one.
    parametro.ClearCurrentValueAndRange();
    if (parametro.ValueType() == CRAXDRT::crStringParameter) {
        if (texto.isEmpty()) return;
        // Empty pieces count: "a||b" adds three values, the middle one empty.
        for (const QString& peca : texto.split(QLatin1Char('|'))) parametro.AddCurrentValue(peca);
        return;
    }
    parametro.AddCurrentValue(valorDoTexto(texto, parametro.ValueType()));
}

void atribuiValores(CRAXDRT::Report& mapa, const QStringList& valores) {
    const QList<int32_t> ordem = ordemDosParametros(mapa);
    CRAXDRT::ParameterFieldDefinitions* params = mapa.ParameterFields();
    const int n = params->Count();
    // Element 0 is not a value, so three parameters need four elements.
    if (n > 0 && valores.size() - 1 < n)
        Ui::MsgBox(QStringLiteral("O número de parametros passados é inferior ao número de parametros do mapa"),
                   Ui::vbCritical, QStringLiteral("Erro!!"));
    for (int i = 1; i <= n; ++i) {
        // Parameters earlier in the order already have their new values when this raises. With two
        // parameters and {"", "x"}, the first gets "x" and the second raises.
        if (i >= valores.size())
            VBA::Raise(VBA::errSubscriptOutOfRange, QString(),
                       QStringLiteral("Falta o valor do parâmetro %1.").arg(params->Item(ordem[i])->ParameterFieldName()));
        atribuiTexto(*params->Item(ordem[i]), valores[i]);
    }
}

} // namespace ReportRunner
