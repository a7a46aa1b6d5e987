#pragma once
// A data-access object handed to the library by name (a late-bound caller sets or passes it as an
// object): the CDataAccess it holds, shared with the caller. Nothing gives nullptr; an object of
// another class raises 13.
#include <QObject>
#include <memory>

namespace VeltrixDataAccess { class CDataAccess; }

namespace vex_geral {

std::shared_ptr<VeltrixDataAccess::CDataAccess> dataAccessOf(const std::shared_ptr<QObject>& object, const QString& source);
std::shared_ptr<QObject> objectOf(const std::shared_ptr<VeltrixDataAccess::CDataAccess>& dataAccess);

} // namespace vex_geral
