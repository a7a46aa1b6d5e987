// Arbitrary values written into an entry line, under both locale profiles: the record is always
// 95 characters, every one with a Windows-1252 code, ending in CR LF with no other CR or LF;
// a write raises nothing but overflow (6), and only from DataMov.
#include "Locale.h"
#include "Text1252.h"
#include "VbError.h"
#include "cLinhaProvCTB.h"

#include <cstdlib>
#include <cstring>

namespace {

template <class T> T take(const uint8_t*& data, size_t& size) {
    T v{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vexProvCTBSageL50::cLinhaProvCTB;
    const auto diario = take<int16_t>(data, size);
    const auto numeroDiario = take<int32_t>(data, size);
    const auto codigo = take<int16_t>(data, size);
    const auto numeroDocumento = take<int32_t>(data, size);
    const auto valor = take<double>(data, size);
    const auto grupo = take<int16_t>(data, size);
    const auto terceiro = take<int16_t>(data, size);
    // The rest as UTF-16 units (lone surrogates included), six texts split at U+FFFF.
    const QString rest = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    QStringList texts = rest.split(QChar(0xFFFF));
    while (texts.size() < 6) texts << QString();

    for (const auto& profile : {VBA::LocaleProfile::portuguese(), VBA::LocaleProfile::english()}) {
        VBA::ScopedLocale pinned(profile);
        cLinhaProvCTB line;
        try {
            line.setDataMov(texts[0]);
        } catch (const VBA::Error& e) {
            if (e.Number() != VBA::errOverflow) std::abort();
        }
        line.setConta(texts[1]);
        line.setDiario(diario);
        line.setNumeroDiario(numeroDiario);
        line.setCodigoDocumento(codigo);
        line.setNumeroDocumento(numeroDocumento);
        line.setDescricaoMovimento(texts[2]);
        line.setValor(valor);
        line.setSinalDebCred(texts[3]);
        line.setRubrica(texts[4]);
        line.setCentroCusto(texts[5]);
        line.setGrupoTerceiros(grupo);
        line.setNumeroTerceiro(terceiro);

        const QString record = line.FormataParaEscrita();
        bool encodable = false;
        const QByteArray bytes = VBA::Cp1252::encode(record, &encodable);
        if (record.size() != cLinhaProvCTB::kRecordLength || !encodable || bytes.size() != 95) std::abort();
        if (!bytes.endsWith("\r\n")) std::abort();
        const QByteArray body = bytes.left(93);
        if (body.contains('\r') || body.contains('\n')) std::abort();
    }
    return 0;
}
