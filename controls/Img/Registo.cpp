// The library's public classes, created by their registered names ("vex_img.<class>").
#include "ShowImg.h"
#include "Registry.h"

namespace vex_img {
namespace {

const Registry::Registration registosveximg[] = {
    {QStringLiteral("vex_img.ShowImg"), Registry::make<ShowImg>},
};

} // namespace
} // namespace vex_img
