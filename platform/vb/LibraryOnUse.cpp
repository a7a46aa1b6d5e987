#include "LibraryOnUse.h"
#include "VbError.h"
#include <dlfcn.h>

namespace VBA {

void* libraryEntry(const char* file, const char* entry, QString* why)
{
    // Looked up through this library's run path, the suite's own folder.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    void* found = library && entry ? dlsym(library, entry) : library;
    if (!found && why) *why = QString::fromLocal8Bit(dlerror());
    return found;
}

void* requireLibraryEntry(const char* file, const char* entry)
{
    QString why;
    void* found = libraryEntry(file, entry, &why);
    if (!found) Raise(errCantCreateObject, {}, why);
    return found;
}

} // namespace VBA
