/*
 * Holds the options and names that each run hands to ZipJob. The name list survives a run, so
 * ClearFileSpecs is needed before an unrelated one. Only Zip updates the result that success()
 * reads.
 */
#include "cZip.h"
#include "mZip.h"

namespace vex_zip {

cZip::cZip(QObject* parent) : QObject(parent) {
    setStoreDirectories(false);
    setStoreFolderNames(false);
    setRecurseSubDirs(false);
}

int cZip::MessageLevel() const {
    if (m_options.Verbose) return 0;
    if (m_options.Quiet) return 1;
    return 2;
}

void cZip::setMessageLevel(int v) {
    switch (v) {
    case 0: m_options.Verbose = 1; m_options.Quiet = 0; break;
    case 1: m_options.Verbose = 0; m_options.Quiet = 1; break;
    case 2: m_options.Verbose = 0; m_options.Quiet = 0; break;
    default: break;
    }
}

void cZip::ClearFileSpecs() { m_fileSpecs.ReDim(1, 0); }

int32_t cZip::AddFileSpec(const QString& sSpec) {
    m_fileSpecs.ReDim(1, m_fileSpecs.UBound() + 1, true);
    m_fileSpecs[m_fileSpecs.UBound()] = sSpec;
    return 0;
}

void cZip::Zip() { m_lastResult = ZipJob(*this, m_options, m_fileSpecs, m_fileSpecs.Count()); }

void cZip::Delete() {
    // The flag lives in the options shared with Zip, so it is lowered on the error path too; left
    // set, the next Zip would run as a deletion.
    m_options.DeleteEntries = 1;
    try {
        ZipJob(*this, m_options, m_fileSpecs, m_fileSpecs.Count());
    } catch (...) {
        m_options.DeleteEntries = 0;
        throw;
    }
    m_options.DeleteEntries = 0;
}

} // namespace vex_zip
