#pragma once
// The base of every object of the ERP stand-in (the automation classes "SageApiNextPlus.*").
//
// An object has named fields of fixed kinds and named methods, reached late-bound through
// `invoke` (get, let/set, call by name, case-insensitive, arguments by reference). A name the
// class does not have raises 438. Every property accepts Null and Empty (stored as empty text
// or 0); a value that does not convert raises 13 (or 6 on overflow).
//
// Actions answer a 32-bit number, 0 = done; a refusal leaves its number and a Portuguese text
// in `UltimoErro`/`UltimaMensagem` (see ErpErrors.h for the numbers).
//
// Every late-bound call is written to the call journal, and a test can make a member of a
// class refuse or raise on its next call (Journal.h).
#include "LateBound.h"
#include "Variant.h"
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <span>

namespace SageApiNextPlus {

// Objects travel inside Variants as this pointer type.
using ObjectPtr = std::shared_ptr<QObject>;

enum class FieldKind {
    Text,        // Null -> ""
    Int16,       // 16-bit whole number, overflow 6
    Int32,
    Double,
    Currency,
    Date,        // automation date, Null -> the zero date
    DateText,    // a date value or its text, kept as given (documents check it at Validar)
    Bool16,      // 16-bit -1/0 flag, any number accepted as given
};

struct FieldDef {
    const char* name;
    FieldKind kind;
    const char* column;   // column in the stand-in's table, nullptr when none
};

enum class CallType { Get, Let, Set, Method };

class NextObject : public QObject, public LateBound::Dispatch {
    Q_OBJECT
public:
    NextObject(const QString& className, std::span<const FieldDef> fields);
    ~NextObject() override;

    QString className() const { return m_className; }
    int objectId() const { return m_id; }

    // The late-bound entry point: journal, injected faults, then the member. `args` are the
    // caller's variables; a member may write them (by-reference arguments).
    VBA::Variant invoke(const QString& member, CallType type, QList<VBA::Variant>& args);
    bool hasMember(const QString& member) const;
    // The late-bound helper's entry (LateBound::Get, Set and Call reach `invoke` through it).
    VBA::Variant dispatch(const QString& name, Kind kind, VBA::VariantArray& args) override
    {
        return invoke(name, kind == Kind::Get ? CallType::Get : kind == Kind::Set ? CallType::Let : CallType::Method, args);
    }

    // Direct access to the fields (no journal). Unknown names raise 438.
    VBA::Variant field(const QString& name) const;
    void setField(const QString& name, const VBA::Variant& value);
    QString text(const QString& name) const { return VBA::CStr(field(name)); }
    std::span<const FieldDef> fieldDefs() const { return m_defs; }
    const VBA::Variant& fieldAt(int index) const { return m_values.at(index); }
    void setFieldAt(int index, const VBA::Variant& value);
    int fieldIndex(const QString& name) const;   // -1 when none
    void resetFields();

    long UltimoErro() const { return m_lastError; }
    QString UltimaMensagem() const { return m_lastMessage; }

    // Wraps an object for a Variant, and takes one out (nullptr when the Variant holds none).
    static VBA::Variant wrap(const std::shared_ptr<NextObject>& object);
    template <class T> static std::shared_ptr<T> unwrap(const VBA::Variant& v)
    {
        return std::dynamic_pointer_cast<T>(v.object<QObject>());
    }

    // Converts a value to a field kind as a property write does.
    static VBA::Variant convert(FieldKind kind, const VBA::Variant& value);

protected:
    // Members beyond the fields: methods, computed or read-only properties, sub-objects. Sets
    // `found` false (the default) for names the class does not have.
    virtual VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found);
    virtual QStringList extraMembers() const { return {}; }

    long refuse(long number, const QString& message);
    long done() { return 0; }
    void clearError() { m_lastError = 0; m_lastMessage.clear(); }
    [[noreturn]] void raise(long number, const QString& description) const;

private:
    QString m_className;
    int m_id;
    std::span<const FieldDef> m_defs;
    QList<VBA::Variant> m_values;
    long m_lastError = 0;
    QString m_lastMessage;
};

// Argument helpers for member implementations: raise 450 when the count is wrong.
void requireArgs(const QList<VBA::Variant>& args, int minimum, int maximum, const QString& member);

} // namespace SageApiNextPlus
