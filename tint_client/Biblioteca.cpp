/*
 * Loads shared libraries on demand, binding their functions at once so an unresolved one fails
 * here, not mid-call.
 */
#include "Biblioteca.h"
#include "VbError.h"
#include <QString>
#include <dlfcn.h>

namespace cliMorvela {

void* CarregaBiblioteca(const char* nome) {
    void* biblioteca = dlopen(nome, RTLD_NOW | RTLD_LOCAL);
    if (!biblioteca) VBA::Raise(VBA::errCantCreateObject, {}, QString::fromLocal8Bit(dlerror()));
    return biblioteca;
}

} // namespace cliMorvela
