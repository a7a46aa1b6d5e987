#pragma once
// The saved properties of a control on its host form. A control writes each property as a
// named entry with a value and a default and reads it back by name with a default:
//   - an entry whose value equals the default given with it is not kept (nor an absent font);
//   - a name written twice is kept twice, in the order written;
//   - a read gives the first entry of that name, or the read's default when there is none;
//     names match without regard to case.
// Contents() gives the bag as bytes, so a bag written by one control can be read by another.
#include "Variant.h"
#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace Ui {

// A font object: shared by reference, as the controls' Font properties hold it.
using FontObject = std::shared_ptr<QFont>;

// A font object as a saved value, and back (nullptr when the value holds no font).
VBA::Variant FontValue(const FontObject& font);
VBA::Variant FontValue(const QFont& font);
FontObject FontOf(const VBA::Variant& value);

class PropertyBag {
public:
    struct Entry {
        QString name;
        VBA::Variant value;
    };

    // The first entry named `name` (any letter case), else `defaultValue`.
    VBA::Variant ReadProperty(const QString& name, const VBA::Variant& defaultValue = {}) const;
    // Keeps the entry unless it equals `defaultValue`; without a default it is always kept.
    // A font value (FontValue) equals a default font of the same attributes; Nothing is never kept.
    void WriteProperty(const QString& name, const VBA::Variant& value,
                       const std::optional<VBA::Variant>& defaultValue = std::nullopt);

    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }

    // The bag as bytes (a value no bag can keep, such as an array, raises 13), and a bag from
    // such bytes (anything else raises 321 and leaves the bag as it was).
    QByteArray Contents() const;
    void setContents(const QByteArray& bytes);

    // Two values compare as a saved default does: the runtime's "=" for numbers, texts and
    // Booleans; fonts by their attributes; values of no common kind are different.
    static bool sameValue(const VBA::Variant& a, const VBA::Variant& b);

private:
    QList<Entry> m_entries;
};

// What a control does with its saved properties: set up a new control, load, save.
class PersistentControl {
public:
    virtual ~PersistentControl() = default;
    virtual void InitProperties() = 0;
    virtual void ReadProperties(const PropertyBag& bag) = 0;
    virtual void WriteProperties(PropertyBag& bag) const = 0;
};

} // namespace Ui
