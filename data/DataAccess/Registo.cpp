// The library's public classes, created by their registered names ("VeltrixDataAccess.<class>").
#include "CDataAccess.h"
#include "Registry.h"

namespace VeltrixDataAccess {
namespace {

const Registry::Registration registosVeltrixDataAccess[] = {
    {QStringLiteral("VeltrixDataAccess.CDataAccess"), [] { return static_cast<QObject*>(new CDataAccess); }},
};

} // namespace
} // namespace VeltrixDataAccess
