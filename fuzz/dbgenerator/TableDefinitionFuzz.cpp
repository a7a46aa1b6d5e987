// What the structure step reads in a statement, on any text: names, columns and their shapes,
// constraints of ALTER TABLE ... ADD and normalised expressions never crash, and an addition
// that is understood has items that each carry their text.
#include "DbScript.h"
#include "TableDefinition.h"
#include <QByteArray>
#include <QString>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vex_DBGenerator;
    const QString s = DbScript::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (qsizetype at : {qsizetype(0), qsizetype(13), qsizetype(17)}) {
        qsizetype pos = std::min(at, s.size());
        objectNameAt(s, pos);
        if (pos > s.size()) std::abort();
    }
    for (const QString& def : columnDefinitions(s)) {
        qsizetype pos = 0;
        unbracket(identifierAt(def, pos));
        const ColumnShape c = columnShape(def, pos);
        c.differsFrom(c);
    }
    QString table, head;
    QList<ConstraintDef> items;
    if (addedConstraints(s, table, head, items)) {
        if (items.isEmpty() || head.isEmpty()) std::abort();
        for (const ConstraintDef& c : items) {
            if (c.text.isEmpty()) std::abort();
            if (!c.sameAs(c)) std::abort();
        }
    }
    normalisedExpression(s);
    return 0;
}
