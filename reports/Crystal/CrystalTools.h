#pragma once
// Tools of the report runner library for report designers.
#include "ADODB.h"
#include <QObject>
#include <QString>

namespace vex_cristal {

class CrystalTools : public QObject {
    Q_OBJECT
public:
    explicit CrystalTools(QObject* parent = nullptr) : QObject(parent) {}

    // Writes the field-definition file of the recordset's fields (names, types, sizes) to
    // `NomeFicheiro`, replacing one that exists. True when written; on an error a box shows it
    // and the result is False.
    Q_INVOKABLE bool CriarFicheioTTX(ADODB::RecordsetPtr& rs, QString& NomeFicheiro);
};

} // namespace vex_cristal
