#pragma once
// One run of the UnZip library for an unzip driver, with the library's five callbacks raising the
// driver's events. Callback rules: password answers are trimmed and copied as Windows-1252 bytes
// (at most 254); a blank answer or a cancel marks the job cancelled and later password requests
// are answered 1 at once; an error raised inside a callback skips that step.
#include "BoundedArray.h"
#include "InfoUnzip.h"
#include <QString>

namespace vex_zip {

class cUnzip;

// The library's result. More than 1023 names in a list raise 9; every error raised here reaches
// the caller with the source "Veltrix.Zip.VBUnzip", its own number and description.
int32_t UnzipJob(cUnzip& job, InfoUnzip::DCL& options, long includeCount, const VBA::BoundedArray<QString>& include,
                 long excludeCount, const VBA::BoundedArray<QString>& exclude);

} // namespace vex_zip
