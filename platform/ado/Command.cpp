#include "Command.h"
#include "Connection.h"
#include "Recordset.h"
#include "VbError.h"

namespace ADODB {

namespace {
[[noreturn]] void notFound()
{
    VBA::Raise(adErrItemNotFound, QStringLiteral("ADODB.Parameters"),
               QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
}
} // namespace

ParameterPtr Parameters::Item(int index) const
{
    if (index < 0 || index >= m_items.size()) notFound();
    return m_items.at(index);
}

ParameterPtr Parameters::Item(const QString& name) const
{
    for (const auto& p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p;
    notFound();
}

void Parameters::Append(const ParameterPtr& p)
{
    if (!p)
        VBA::Raise(adErrInvalidArgument, QStringLiteral("ADODB.Parameters"),
                   QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."));
    m_items.append(p);
}

void Parameters::Delete(const VBA::Variant& index)
{
    if (index.isString()) {
        const QString name = VBA::CStr(index);
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items[i]->Name().compare(name, Qt::CaseInsensitive) == 0) { m_items.removeAt(i); return; }
        notFound();
    }
    const long i = VBA::CLng(index);
    if (i < 0 || i >= m_items.size()) notFound();
    m_items.removeAt(i);
}

CommandPtr Command::create() { return CommandPtr(new Command()); }

ParameterPtr Command::CreateParameter(const QString& name, DataTypeEnum type, ParameterDirectionEnum direction,
                                      long size, const VBA::Variant& value)
{
    auto p = std::make_shared<Parameter>();
    p->setName(name);
    p->setType(type);
    p->setDirection(direction);
    p->setSize(size);
    p->setValue(value);
    return p;
}

} // namespace ADODB
