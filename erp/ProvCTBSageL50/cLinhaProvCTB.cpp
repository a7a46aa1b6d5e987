// Checks of the entry line's fields and its fixed-width record.
#include "cLinhaProvCTB.h"

#include "DateTime.h"
#include "FileNumbers.h"
#include "Format.h"
#include "Locale.h"
#include "Text1252.h"
#include "Variant.h"
#include "VbError.h"

namespace vexProvCTBSageL50 {

using namespace VBA;

namespace {

const QString kSource = QStringLiteral("LinhaProvCTB:Escrever");

constexpr int kEventNumber = 1;

// Control characters as blanks, characters with no Windows-1252 code as "?", one for one, so
// lengths stay those of the text the client wrote.
QString recordSafe(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 32) c = QLatin1Char(' ');
        else if (!Cp1252::canEncode(QString(c))) c = QLatin1Char('?');
    }
    return out;
}

// The text cut or padded with blanks to `width`.
QString fitted(const QString& text, int width) { return text.left(width).leftJustified(width, QLatin1Char(' ')); }

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The number at the start of `text`: leading blanks skipped, an optional sign, digits with an
// optional point and decimals, an optional exponent (e or d); reading stops at the first
// character that cannot continue it. No digits give 0.
double leadingNumber(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    QString number;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) number += text[i++];
    bool digits = false;
    for (; i < n && isAsciiDigit(text[i]); ++i, digits = true) number += text[i];
    if (i < n && text[i] == QLatin1Char('.')) {
        number += text[i++];
        for (; i < n && isAsciiDigit(text[i]); ++i, digits = true) number += text[i];
    }
    if (!digits) return 0;
    if (i < n && QStringLiteral("eEdD").contains(text[i])) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) exponent += text[j++];
        if (j < n && isAsciiDigit(text[j])) {
            for (; j < n && isAsciiDigit(text[j]); ++j) exponent += text[j];
            number += exponent;
        }
    }
    return number.toDouble();   // C-locale reading; beyond double's range it gives infinity
}

// Day "dd", month "mm" and year "aaaa" of a 10-character "dd.mm.aaaa" text. Rounding to 16
// bits raises 6 for a part beyond that range.
bool isValidEntryDate(const QString& text) {
    const int16_t day = CInt(Variant(leadingNumber(QStringView(text).mid(0, 2))));
    const int16_t month = CInt(Variant(leadingNumber(QStringView(text).mid(3, 2))));
    const int16_t year = CInt(Variant(leadingNumber(QStringView(text).mid(6, 4))));
    int composedMonth = month;
    if (month == 0 || (month >= 13 && month <= 15)) composedMonth = 12;   // opening and closing periods
    else if (month < 1 || month > 12) return false;
    try {
        const int composedYear = Year(DateSerial(year, composedMonth, day));
        return composedYear >= 100 && composedYear <= 9999;
    } catch (const Error&) {   // a year DateSerial cannot take is a refused date
        return false;
    }
}

// A number right-aligned with blanks in `width` characters.
QString rightAligned(const QString& text, int width) {
    return (QString(width, QLatin1Char(' ')) + text).right(width);
}

} // namespace

cLinhaProvCTB::cLinhaProvCTB(QObject* parent) : QObject(parent) {}

void cLinhaProvCTB::refuse(const QString& text) { emit Erro(kEventNumber, text); }
void cLinhaProvCTB::warn(const QString& text) { emit Aviso(kEventNumber, text); }

// The length compared is that of the text written, so a text of exactly the width is silent.
void cLinhaProvCTB::storeShortened(QString& field, const QString& v, int width, const QString& warning) {
    field = fitted(recordSafe(v), width);
    if (v.size() > width) warn(warning);
}

template <class T> void cLinhaProvCTB::storeInRange(T& field, T v, int32_t low, int32_t high, const QString& refusal) {
    if (v >= low && v <= high) field = v;
    else refuse(refusal);
}

void cLinhaProvCTB::setDataMov(const QString& v) {
    const QString text = fitted(recordSafe(v), 10);
    if (isValidEntryDate(text)) m_dataMov = text;
    else refuse(QStringLiteral("Data inválida."));
    m_dataMov.replace(QLatin1Char('-'), QLatin1Char('.'));
}

void cLinhaProvCTB::setConta(const QString& v) {
    storeShortened(m_conta, v, 10, QStringLiteral("Tamanho da conta truncado a 10 posições."));
}

void cLinhaProvCTB::setDiario(int16_t v) {
    storeInRange(m_diario, v, 1, 999, QStringLiteral("Código de Diário inválido. [1..999]."));
}

void cLinhaProvCTB::setNumeroDiario(int32_t v) {
    storeInRange(m_numeroDiario, v, 1, 999999, QStringLiteral("Numero de Diário inválido. [1..999999]."));
}

void cLinhaProvCTB::setCodigoDocumento(int16_t v) {
    storeInRange(m_codigoDocumento, v, 1, 999, QStringLiteral("Código de Documento inválido. [1..999]."));
}

void cLinhaProvCTB::setNumeroDocumento(int32_t v) {
    storeInRange(m_numeroDocumento, v, 1, 9999999, QStringLiteral("Numero de Documento inválido. [1..9999999]."));
}

void cLinhaProvCTB::setDescricaoMovimento(const QString& v) {
    storeShortened(m_descricaoMovimento, v, 20, QStringLiteral("Tamanho da descrição do movimento truncado a 20 posições."));
}

void cLinhaProvCTB::setValor(double v) {
    if (v >= 0 && v <= 99999999.99) m_valor = v;   // false for NaN
    else refuse(QStringLiteral("Valor de Movimento inválido. [0..99999999.99]."));
}

void cLinhaProvCTB::setSinalDebCred(const QString& v) {
    const QString sign = v.toUpper();
    if (sign == QLatin1String("D") || sign == QLatin1String("C")) m_sinalDebCred = sign;
    else refuse(QStringLiteral("Sinal de Dédito ou Crédito inválido. [D,C]."));
}

void cLinhaProvCTB::setRubrica(const QString& v) {
    storeShortened(m_rubrica, v, 6, QStringLiteral("Tamanho da rubrica truncado a 6 posições."));
}

void cLinhaProvCTB::setCentroCusto(const QString& v) {
    storeShortened(m_centroCusto, v, 6, QStringLiteral("Tamanho do centro de custo truncado a 6 posições."));
}

void cLinhaProvCTB::setGrupoTerceiros(int16_t v) {
    storeInRange(m_grupoTerceiros, v, 1, 9, QStringLiteral("Grupo de Terceiros inválido. [1..9]."));
}

void cLinhaProvCTB::setNumeroTerceiro(int16_t v) {
    storeInRange(m_numeroTerceiro, v, 1, 32500, QStringLiteral("Numero de Terceiros inválido. [1..32500]."));
}

QString cLinhaProvCTB::FormataParaEscrita() const {
    QString record(kRecordLength, QLatin1Char(' '));
    // Overwrites from `start` (1-based); a text shorter than its field overwrites its own length.
    auto put = [&record](int start, int width, const QString& text) {
        record.replace(start - 1, qMin<qsizetype>(width, text.size()), text.left(width));
    };
    put(1, 10, DataMov());
    put(11, 10, Conta());
    put(21, 3, rightAligned(QString::number(Diario()), 3));
    put(24, 6, rightAligned(QString::number(NumeroDiario()), 6));
    put(30, 3, rightAligned(QString::number(CodigoDocumento()), 3));
    put(33, 1, QStringLiteral(" "));
    put(34, 7, rightAligned(QString::number(NumeroDocumento()), 7));
    put(41, 20, DescricaoMovimento());
    // Whatever the regional settings, the decimal separator is a point.
    const double valor = Valor() == 0 ? 0.0 : Valor();   // -0 writes as 0
    QString amount = Format(Variant(valor), QStringLiteral("########.00"));
    amount.replace(Locale::current().decimal, QLatin1Char('.'));
    amount.replace(QLatin1Char(','), QLatin1Char('.'));
    put(61, 11, rightAligned(amount, 11));
    put(72, 1, SinalDebCred());
    put(73, 3, Livre());
    put(76, 6, Rubrica());
    put(82, 6, CentroCusto());
    put(88, 1, GrupoTerceiros() == 0 ? QStringLiteral(" ") : rightAligned(QString::number(GrupoTerceiros()), 1));
    put(89, 5, NumeroTerceiro() == 0 ? QString(5, QLatin1Char(' ')) : rightAligned(QString::number(NumeroTerceiro()), 5));
    put(94, 2, CrLf());
    return record;
}

void cLinhaProvCTB::Escrever(const QString& iCanal, int32_t lRegisto) {
    try {
        const int number = CInt(Variant(iCanal));
        PutBytes(number, lRegisto, Cp1252::encode(FormataParaEscrita()));
    } catch (const Error& e) {
        ReRaise(e, kSource);
    }
}

} // namespace vexProvCTBSageL50
