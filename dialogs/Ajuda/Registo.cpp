// The library's public classes, created by their registered names ("Ajuda.<class>").
#include "cl_Ajuda.h"
#include "Registry.h"

namespace Ajuda {
namespace {

const Registry::Registration registosAjuda[] = {
    {QStringLiteral("Ajuda.cl_Ajuda"), Registry::make<cl_Ajuda>},
};

} // namespace
} // namespace Ajuda
