// Call journal and injected faults of the ERP stand-in.
#include "Journal.h"
#include "NextObject.h"

namespace SageApiNextPlus {

namespace {
// Keeps two process-wide lists: the calls that objects received, and the faults waiting to fire.
// NextObject::invoke records each call first and then asks takeFault whether to run it or fail it.
// Both lists outlive the objects and last until cleared, each by its own method, so one test's
// entries reach the next unless both are cleared.
struct PendingFault {
    QString className, member;
    Journal::Fault fault;
};
QList<JournalEntry>& journal()
{
    static QList<JournalEntry> j;
    return j;
}
QList<PendingFault>& faults()
{
    static QList<PendingFault> f;
    return f;
}
} // namespace

QString JournalEntry::toString() const
{
    const QString target = className + u'#' + QString::number(objectId) + u'.' + member;
    if (call == u"get") return target + (args.isEmpty() ? QStringLiteral("?") : u'(' + args.join(u", ") + QStringLiteral(")?"));
    // The assigned value is the last argument; value() gives an empty text for index -1, so a
    // write without arguments still prints.
    if (call == u"let" || call == u"set") return target + u'=' + args.value(args.size() - 1);
    return target + u'(' + args.join(u", ") + u')';
}

void Journal::record(JournalEntry entry) { journal().append(std::move(entry)); }
QList<JournalEntry> Journal::entries() { return journal(); }

QStringList Journal::lines()
{
    QStringList out;
    for (const auto& e : journal()) out << e.toString();
    return out;
}

int Journal::count(const QString& className, const QString& member) { return int(calls(className, member).size()); }

// An empty `member` matches every member of the class.
QList<JournalEntry> Journal::calls(const QString& className, const QString& member)
{
    QList<JournalEntry> out;
    for (const auto& e : journal())
        if (e.className.compare(className, Qt::CaseInsensitive) == 0
            && (member.isEmpty() || e.member.compare(member, Qt::CaseInsensitive) == 0))
            out << e;
    return out;
}

void Journal::clear() { journal().clear(); }

void Journal::failNext(const QString& className, const QString& member, long number, const QString& text, bool raise)
{
    faults().append({className, member, {number, text, raise}});
}

void Journal::clearFaults() { faults().clear(); }

// Searches from the oldest, so two faults set for the same member fire in the order they were
// added.
bool Journal::takeFault(const QString& className, const QString& member, Fault& fault)
{
    auto& list = faults();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].className.compare(className, Qt::CaseInsensitive) == 0
            && list[i].member.compare(member, Qt::CaseInsensitive) == 0) {
            fault = list[i].fault;
            // Removed as it is handed out, which makes each fault fire once.
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

QString Journal::describe(const VBA::Variant& v)
{
    if (v.isNull()) return QStringLiteral("Null");
    if (v.isEmpty()) return QStringLiteral("Empty");
    if (v.isObject()) {
        // Tried before the plain QObject test, since only a NextObject has a class name and number
        // to show.
        auto o = NextObject::unwrap<NextObject>(v);
        if (o) return o->className() + u'#' + QString::number(o->objectId());
        return v.object<QObject>() ? QStringLiteral("Object") : QStringLiteral("Nothing");
    }
    if (v.isArray()) {
        QStringList parts;
        // Recurses, so an array within an array prints with nested brackets.
        for (const auto& e : v.array()) parts << describe(e);
        return u'[' + parts.join(u", ") + u']';
    }
    // The quotes keep the text "1" apart from the number 1 in the journal.
    if (v.isString()) return u'"' + VBA::CStr(v) + u'"';
    try {
        return VBA::CStr(v);
    } catch (...) {          // a value with no text form is journalled by its type alone
        return v.typeName();
    }
}

} // namespace SageApiNextPlus
