// The library's public classes, created by their registered names ("VeltrixDataAccess.<class>").
#include "CDataAccess.h"
#include "Registry.h"

namespace VeltrixDataAccess {
namespace {

const Registry::Registration registosVeltrixDataAccess[] = {
    {QStringLiteral("VeltrixDataAccess.CDataAccess"), Registry::make<CDataAccess>},
};

} // namespace
} // namespace VeltrixDataAccess
