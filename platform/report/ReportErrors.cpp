/*
 * Raises the engine's errors with ErrorSource as their common source.
 */
#include "ReportErrors.h"

namespace ReportEngine {

void raise(long number, const QString& description) { VBA::Raise(number, ErrorSource, description); }

} // namespace ReportEngine
