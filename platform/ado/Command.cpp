/*
 * Looks up, removes and creates parameters, and runs a command through its connection's driver.
 * Execute first checks that there is an open connection and some text, then converts the values in
 * list order and hands them to the driver as a procedure call, a whole-table SELECT or plain SQL.
 * The parameter list is shared with callers, so what they append or change is read afresh on the
 * next run.
 */
#include "Command.h"
#include "Connection.h"
#include "Recordset.h"
#include "ConnectionImpl.h"
#include "VbError.h"

namespace ADODB {

namespace {
// Must not return: the lookup by name ends with this call and has no return value after it.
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
    // The first match wins. Append accepts duplicate names, so a later duplicate can be reached
    // only by index.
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
    // A string is taken as a name even when it looks like a number, so "0" does not mean the first
    // item.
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

RecordsetPtr Command::Execute(long* recordsAffected, const VBA::Variant& parameters, long options)
{
    if (!m_connection) detail::raiseAdo(adErrInvalidConnection, QStringLiteral("ADODB.Command"));
    detail::ConnectionImpl& ci = m_connection->impl();
    detail::Driver& drv = ci.requireOpen();
    if (m_text.isEmpty())
        detail::raiseAdo(adErrInvalidArgument, QStringLiteral("ADODB.Command"), QStringLiteral("The command has no text."));
    const VBA::VariantArray* overrides = parameters.isArray() ? &parameters.array() : nullptr;
    QList<detail::BoundParam> params;
    for (qsizetype i = 0; i < m_parameters->items().size(); ++i) {
        const auto& p = m_parameters->items()[i];
        // The array wins position by position. With three parameters and a two-element array, the
        // third keeps its stored Value; surplus elements are ignored.
        VBA::Variant v = (overrides && i < overrides->size()) ? overrides->at(i) : p->Value();
        try {
            v = detail::coerce(v, p->Type(), p->NumericScale());
        } catch (const detail::ProviderError& e) {
            VBA::Raise(e.records.first().number, QStringLiteral("ADODB.Command"),
                       QStringLiteral("Parameter '%1': %2").arg(p->Name(), e.records.first().description));
        }
        // Checked after conversion, in UTF-16 units: with Size 5, a six-unit text raises, while
        // Size 0 sets no limit.
        if (v.isString() && detail::isTextType(p->Type()) && p->Size() > 0 && std::get<QString>(v.raw()).size() > p->Size())
            VBA::Raise(Provider::TextTooLong, QStringLiteral("ADODB.Command"),
                       QStringLiteral("The value of parameter '%1' is longer than its size (%2).").arg(p->Name(), QString::number(p->Size())));
        params.append(detail::BoundParam{p->Name(), p->Type(), p->Direction(), p->Size(), p->Precision(), p->NumericScale(), v});
    }
    // adOptionUnspecified is -1 in ADO, so all its bits are set; without the first test it would
    // look like adExecuteNoRecords.
    const bool noRecords = options != adOptionUnspecified && (options & adExecuteNoRecords);
    detail::ResultSet rows;
    // Stays -1 for the caller if the driver sets no count.
    long long affected = -1;
    const bool gaveRows = ci.call([&] {
        if (m_type == adCmdStoredProc) return drv.callProcedure(m_text, params, m_timeout, &rows, &affected);
        QString sql = m_text;
        if (m_type == adCmdTable || m_type == adCmdTableDirect) sql = QStringLiteral("SELECT * FROM ") + drv.quoteIdentifier(m_text);
        return drv.execute(sql, params, m_timeout, &rows, &affected, 0);
    });
    ci.publishInfo();
    if (recordsAffected) *recordsAffected = long(affected);
    if (noRecords) return nullptr;
    return detail::makeRecordset(std::move(rows), gaveRows, m_connection, m_text);
}

} // namespace ADODB
