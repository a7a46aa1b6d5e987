// The library's public classes, created by their registered names ("vexProvCTBSageL50.<class>").
#include "cLinhaProvCTB.h"
#include "cProvCTB.h"
#include "Registry.h"

namespace vexProvCTBSageL50 {
namespace {

const Registry::Registration registosvexProvCTBSageL50[] = {
    {QStringLiteral("vexProvCTBSageL50.cProvCTB"), Registry::make<cProvCTB>},
    {QStringLiteral("vexProvCTBSageL50.cLinhaProvCTB"), Registry::make<cLinhaProvCTB>},
};

} // namespace
} // namespace vexProvCTBSageL50
