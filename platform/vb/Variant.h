#pragma once
// The platform's Variant: Empty and Null are distinct, numbers keep their sub-type, and the
// conversion functions follow the runtime's rules (half-even rounding to integers, overflow 6,
// type mismatch 13, invalid use of Null 94, division by zero 11).
#include "Currency.h"
#include "DateTime.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <any>
#include <cstdint>
#include <memory>
#include <variant>

namespace VBA {

enum VbVarType : int {
    vbEmpty = 0, vbNull = 1, vbInteger = 2, vbLong = 3, vbSingle = 4, vbDouble = 5,
    vbCurrency = 6, vbDate = 7, vbString = 8, vbObject = 9, vbError = 10, vbBoolean = 11,
    vbVariant = 12, vbDataObject = 13, vbDecimal = 14, vbByte = 17, vbArray = 8192,
};

class Variant;
using VariantArray = QList<Variant>;

// An object reference held by a Variant: any shared object, or Nothing.
struct ObjectRef {
    std::any ptr;          // holds a std::shared_ptr<T>; empty is Nothing
    bool isNothing() const { return !ptr.has_value(); }
    // Identity cannot be read through std::any; only Nothing equals Nothing.
    bool operator==(const ObjectRef& o) const { return isNothing() && o.isNothing(); }
};

class Variant {
public:
    struct EmptyT { bool operator==(const EmptyT&) const = default; };
    struct NullT { bool operator==(const NullT&) const = default; };

    Variant() = default;                       // Empty
    Variant(int16_t v) : m_v(v) {}
    Variant(int v) : m_v(int32_t(v)) {}        // Long
    Variant(long v);                           // Long; overflow 6 beyond 32 bits
    Variant(long long v);                      // Long; overflow 6 beyond 32 bits
    Variant(float v) : m_v(v) {}
    Variant(double v) : m_v(v) {}
    Variant(Currency v) : m_v(v) {}
    Variant(Date v) : m_v(v) {}
    Variant(const QString& v) : m_v(v) {}
    Variant(QString&& v) noexcept : m_v(std::move(v)) {}
    Variant(const char* v) : m_v(QString::fromUtf8(v)) {}
    Variant(bool v) : m_v(v) {}
    Variant(uint8_t v) : m_v(v) {}
    Variant(const QByteArray& v) : m_v(v) {}   // Byte array (vbArray + vbByte)
    Variant(QByteArray&& v) noexcept : m_v(std::move(v)) {}
    Variant(const VariantArray& v) : m_v(std::make_shared<VariantArray>(v)) {}
    Variant(ObjectRef v) : m_v(std::move(v)) {}

    static Variant Null() { Variant v; v.m_v = NullT{}; return v; }
    static Variant Empty() { return Variant(); }
    template <class T> static Variant fromObject(std::shared_ptr<T> p) {
        ObjectRef r; if (p) r.ptr = std::move(p); return Variant(std::move(r));
    }
    static Variant Nothing() { return Variant(ObjectRef{}); }

    int varType() const;                       // VarType codes above
    QString typeName() const;                  // "Empty", "Null", "Integer", "String", ...
    bool isEmpty() const { return std::holds_alternative<EmptyT>(m_v); }
    bool isNull() const { return std::holds_alternative<NullT>(m_v); }
    bool isString() const { return std::holds_alternative<QString>(m_v); }
    bool isObject() const { return std::holds_alternative<ObjectRef>(m_v); }
    bool isNumeric() const;                    // the number sub-types, Boolean and Date excluded
    bool isByteArray() const { return std::holds_alternative<QByteArray>(m_v); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<VariantArray>>(m_v); }

    // Raw access to the stored alternative (no conversion).
    const auto& raw() const { return m_v; }
    QByteArray bytes() const;                  // byte array, else error 13
    const VariantArray& array() const;         // Variant array, else error 13
    template <class T> std::shared_ptr<T> object() const {
        if (auto* o = std::get_if<ObjectRef>(&m_v)) {
            if (auto* p = std::any_cast<std::shared_ptr<T>>(&o->ptr)) return *p;
        }
        return nullptr;
    }

    // Strict equality of sub-type and value (for tests and containers), not the runtime's "=".
    bool operator==(const Variant& o) const;

private:
    std::variant<EmptyT, NullT, int16_t, int32_t, float, double, Currency, Date, QString,
                 bool, uint8_t, QByteArray, std::shared_ptr<VariantArray>, ObjectRef> m_v;
};

// Conversion functions. Text is read under the locale service.
int16_t CInt(const Variant& v);
int32_t CLng(const Variant& v);
float CSng(const Variant& v);
double CDbl(const Variant& v);
Currency CCur(const Variant& v);
Date CDate(const Variant& v);
QString CStr(const Variant& v);            // Null raises 94; Empty gives ""
bool CBool(const Variant& v);
uint8_t CByte(const Variant& v);
double Val(const QString& text);            // leading number in invariant form, as Val does
Variant CVar(const Variant& v);

// Text of a value as the runtime prints it (locale decimal separator, "Verdadeiro"/"Falso"
// under the Portuguese profile), Null as "" -- what a text box shows for a field.
QString DisplayText(const Variant& v);

bool IsNull(const Variant& v);
bool IsEmpty(const Variant& v);
bool IsNumeric(const Variant& v);           // numbers, and text that reads as a number
bool IsDate(const Variant& v);
int VarType(const Variant& v);
QString TypeName(const Variant& v);
// Nz-like helper used widely: Null or Empty gives `def`.
Variant NullTo(const Variant& v, const Variant& def);

// Operators with the runtime's rules (Null propagation, sub-type promotion, overflow).
Variant Add(const Variant& a, const Variant& b);       // "+": text + text concatenates
Variant Sub(const Variant& a, const Variant& b);
Variant Mul(const Variant& a, const Variant& b);
Variant Div(const Variant& a, const Variant& b);       // "/": Double (Currency stays Currency-free: Double)
Variant IntDiv(const Variant& a, const Variant& b);    // "\"
Variant Mod(const Variant& a, const Variant& b);
Variant Neg(const Variant& a);
Variant Concat(const Variant& a, const Variant& b);    // "&": Null & Null is Null, else Null as ""
// Comparison "=" "<" ...: Null if either side is Null; text compares binary unless textCompare.
Variant Compare(const Variant& a, const Variant& b, bool textCompare = false); // -1, 0, 1 or Null
bool Equals(const Variant& a, const Variant& b, bool textCompare = false);     // Null -> false

// Banker's rounding as the runtime's integer conversions and Round do.
double RoundHalfEven(double v, int decimals = 0);

} // namespace VBA
