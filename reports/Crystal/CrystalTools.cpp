/*
 * Hands a recordset to p2smon and reports its result 1 as true, showing a VBA::Error in a box
 * instead of passing it on.
 */
#include "CrystalTools.h"
#include "P2smon.h"
#include "Services.h"

namespace vex_cristal {

bool CrystalTools::CriarFicheioTTX(ADODB::RecordsetPtr& rs, QString& NomeFicheiro) {
    try {
        return p2smon::CreateFieldDefFile(rs, NomeFicheiro, true) == 1;
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, QStringLiteral("Na função CriarFicheioTTX do CrystalTools"), Ui::vbOKOnly);
        return false;
    }
}

} // namespace vex_cristal
