#pragma once
// One run of the Zip library for a zip driver, with the library's four callbacks raising the
// driver's events. Callback rules: answers are trimmed; a blank answer or a cancel marks the job
// cancelled and every later request of the job is answered 1 at once; an error raised inside a
// callback skips that step. Texts from the library reach the events as they come ("/" kept).
#include "BoundedArray.h"
#include "InfoZip.h"
#include <QString>

namespace vex_zip {

class cZip;

// The library's result (0 = success). More than 1022 names raise 9; a BasePath that is not a
// folder raises 76 (it becomes the current folder and stays so).
int32_t ZipJob(cZip& job, InfoZip::ZPOPT& options, const VBA::BoundedArray<QString>& names, long count);

} // namespace vex_zip
