// Any bytes as the ERP stand-in's settings file: parsed settings or a refusal, never a crash.
#include "ErpSession.h"
#include "Text1252.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = VBA::Cp1252::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    SageApiNextPlus::ErpSettings s;
    if (SageApiNextPlus::ErpSettings::parse(text, s)) (void)s.connectionString();
    return 0;
}
