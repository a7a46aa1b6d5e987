#pragma once
// Test hooks of the ERP stand-in: the journal of the late-bound calls every object received,
// kept after the objects are gone (the interface releases every ERP object before an operation
// returns), and injected faults that make one member of a class refuse or raise on its next
// call. One process-wide journal; the interface is single-threaded.
#include "Variant.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace SageApiNextPlus {

struct JournalEntry {
    QString className;   // "DocumentoComercial", "DocumentosGcLin", ...
    int objectId = 0;    // the object's number in this process, from 1
    QString member;      // as the caller spelled it
    QString call;        // "get", "let", "set" or "call"
    QStringList args;    // the arguments as text (objects as "Class#id", Null as "Null")

    // "DocumentoComercial#3.Inserir()", "Cab#4.Serie=1", "DocumentosGcLin#5.Artigo?"
    QString toString() const;
};

class Journal {
public:
    static void record(JournalEntry entry);
    static QList<JournalEntry> entries();
    static QStringList lines();
    // Calls of `member` (case-insensitive) on objects of `className`, any call type.
    static int count(const QString& className, const QString& member);
    static QList<JournalEntry> calls(const QString& className, const QString& member = {});
    static void clear();

    // The next call of `member` on an object of `className` answers `number` (UltimoErro and
    // UltimaMensagem set) instead of running; with `raise`, it raises VBA::Error(number, text).
    // A member that is a property raises either way. Each fault fires once.
    static void failNext(const QString& className, const QString& member, long number, const QString& text,
                         bool raise = false);
    static void clearFaults();

    struct Fault {
        long number = 0;
        QString text;
        bool raise = false;
    };
    // Takes the fault waiting for this call, if any.
    static bool takeFault(const QString& className, const QString& member, Fault& fault);

    static QString describe(const VBA::Variant& v);
};

} // namespace SageApiNextPlus
