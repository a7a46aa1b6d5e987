// "Imprimir": printing the formula on show goes through the report runner, which plugs in here.
#include "Form1.h"

namespace cliMorvela {

void Form1::btPrint_Click() {}

} // namespace cliMorvela
