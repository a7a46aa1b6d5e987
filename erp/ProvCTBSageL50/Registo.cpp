// The library's public classes, created by their registered names ("vexProvCTBSageL50.<class>").
#include "cLinhaProvCTB.h"
#include "cProvCTB.h"
#include "Registry.h"

namespace vexProvCTBSageL50 {
namespace {

const Registry::Registration registosvexProvCTBSageL50[] = {
    {QStringLiteral("vexProvCTBSageL50.cProvCTB"), [] { return static_cast<QObject*>(new cProvCTB); }},
    {QStringLiteral("vexProvCTBSageL50.cLinhaProvCTB"), [] { return static_cast<QObject*>(new cLinhaProvCTB); }},
};

} // namespace
} // namespace vexProvCTBSageL50
