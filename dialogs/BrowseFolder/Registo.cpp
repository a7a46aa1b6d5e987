// The library's public classes, created by their registered names ("vex_BrowseFolder.<class>").
#include "cBrowseForFolder.h"
#include "cCaptureBF.h"
#include "Registry.h"

namespace vex_BrowseFolder {
namespace {

const Registry::Registration registosvexBrowseFolder[] = {
    {QStringLiteral("vex_BrowseFolder.cBrowseForFolder"), Registry::make<cBrowseForFolder>},
    {QStringLiteral("vex_BrowseFolder.cCaptureBF"), Registry::make<cCaptureBF>},
};

} // namespace
} // namespace vex_BrowseFolder
