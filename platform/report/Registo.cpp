// The engine's application created by name: the two versions callers ask for are this one engine
// (both log a table on with its connection items or SetLogOnInfo, and write Excel as format 29 or 36).
#include "CRAXDRT.h"
#include "Registry.h"

namespace CRAXDRT {
namespace {
const Registry::Registration versao10(QStringLiteral("CrystalRuntime.Application.10"), [] { return new Application; });
const Registry::Registration versao85(QStringLiteral("CrystalRuntime.Application.8.5"), [] { return new Application; });
} // namespace
} // namespace CRAXDRT
