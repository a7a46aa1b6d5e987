#pragma once
// Libraries the window loads when it first needs them rather than with the program.

namespace cliMorvela {

// Loads the library `nome` (found beside this one) and keeps it loaded; 429 with the loader's
// text when it cannot be loaded.
void* CarregaBiblioteca(const char* nome);

} // namespace cliMorvela
