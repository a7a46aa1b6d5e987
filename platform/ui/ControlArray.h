#pragma once
// Control arrays: controls of one name told apart by an index. The host adds the elements it
// builds itself (Add) and loads new ones at run time (Load): a loaded element is a copy of the
// array's lowest element (same container, position, size and settings; its saved properties when
// it keeps any), hidden and last in the tab order. Elements are named "<name>_<index>" and carry
// the dynamic properties "Index" and "Name". Handlers connected with on() get the element's
// index and serve the elements loaded later as well.
#include "PropertyBag.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

namespace Ui {

// The index of an element of a control array, -1 for a control outside any array.
int ControlIndex(const QObject* control);

class ControlArrayBase : public QObject {
    Q_OBJECT
public:
    QString Name() const { return m_name; }
    int Count() const;
    int LBound() const;     // raises 9 when the array is empty
    int UBound() const;
    QList<int> indexes() const;
    bool exists(int index) const;
    QWidget* widget(int index) const;     // raises 340 when there is no such element
    // Removes an element loaded at run time; 362 for one added by the host, 340 when missing.
    Q_INVOKABLE void Unload(int index);
    // For callers that know only the array's name: Load and the element by index.
    Q_INVOKABLE QWidget* Load(int index) { return loadElement(index, m_makeWidget); }
    Q_INVOKABLE QWidget* Item(int index) const { return widget(index); }

signals:
    void Loaded(int index);

protected:
    ControlArrayBase(const QString& name, QObject* owner);
    void addElement(int index, QWidget* w, bool loaded);
    QWidget* loadElement(int index, const std::function<QWidget*(QWidget*)>& make);
    void onEach(std::function<void(int, QWidget*)> connector);
    std::function<QWidget*(QWidget*)> m_makeWidget;

private:
    struct Element { QPointer<QWidget> widget; bool loaded = false; };
    QString m_name;
    std::map<int, Element> m_elements;
    QList<std::function<void(int, QWidget*)>> m_connectors;
};

template <class T>
class ControlArray : public ControlArrayBase {
public:
    using Factory = std::function<T*(QWidget* parent)>;
    ControlArray(const QString& name, QObject* owner, Factory make = [](QWidget* p) { return new T(p); })
        : ControlArrayBase(name, owner), m_make(std::move(make)) {
        m_makeWidget = [f = m_make](QWidget* parent) -> QWidget* { return f(parent); };
    }

    // An element the host built (an element of the form's design); 360 when the index is taken.
    T* Add(int index, T* element) { addElement(index, element, false); return element; }
    // A new element at run time; 360 when the index is taken, 340 when the array is empty.
    T* Load(int index) { return static_cast<T*>(loadElement(index, m_make)); }
    T* operator[](int index) const { return static_cast<T*>(widget(index)); }
    T* operator()(int index) const { return static_cast<T*>(widget(index)); }

    // Connects `signal` of every element, present and future, to f(index, signal arguments...).
    template <class Signal, class F>
    void on(Signal signal, QObject* context, F f) {
        onEach([signal, context, f](int index, QWidget* w) {
            QObject::connect(static_cast<T*>(w), signal, context,
                             [f, index](auto&&... args) { f(index, std::forward<decltype(args)>(args)...); });
        });
    }

private:
    Factory m_make;
};

} // namespace Ui
