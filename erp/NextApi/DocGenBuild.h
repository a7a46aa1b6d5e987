#pragma once
// Shared by the generic insert and the alteration: the failure log block of a document given by
// values and arrays, and the generic insert's document built and only validated.
#include "DAL_Next.h"

namespace VeltrixNextApi::detail {

// Writes one block when UsaLogQuarnel is on: the eight header values and one row per line
// 1 to UBound(sArtigo), blank where an array has no such element.
void docGenFailureLog(DAL_Next& dal, const QString& routine, const QString& operation, long number, const QString& text,
                      const QString& sTipoDoc, const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                      const QString& sProcesso, const QString& sVossoNumDoc, const QString& sData, const QString& sObs,
                      const VBA::BoundedArray<QString>& sArtigo, const VBA::BoundedArray<QString>& sNome,
                      const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<double>& dQuant,
                      const VBA::BoundedArray<QString>* armPorLinha, const QString& arm);

// Builds the document DocGenInserir would insert (the line flags read, not cleared), writes the
// origin and asks the ERP to validate it; its answer, with utNextError filled on a refusal.
int32_t docGenPreValidar(DAL_Next& dal, NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                         const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                         const QString& sVossoNumDoc, const QString& sData, const QString& sObs, const QString& sArm,
                         bool bIvaIncluido, const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                         const VBA::BoundedArray<QString>& sNome, const VBA::BoundedArray<double>& dQuant,
                         const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<QString>& sNotas,
                         KeyDocumNext utNxtDocKey, NextError& utNextError);

} // namespace VeltrixNextApi::detail
