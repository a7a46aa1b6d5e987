/*
 * Keeps a set of widgets under one name, each reached by its number, and adds or removes elements
 * at run time. loadElement has the caller's function make a widget, copies the settings of the
 * lowest element onto it and passes it to addElement, which names it, stores it and runs the
 * connectors. onEach applies a connector to the present elements and keeps it for later ones, so
 * handlers reach both. Unload accepts only elements that were added as loaded.
 */
#include "ControlArray.h"
#include "Extender.h"
#include "VbError.h"
#include <QIcon>
#include <QImage>
#include <QMetaProperty>
#include <QPixmap>

namespace Ui {

// Gives -1 for a null control or one without an "Index" property, so 0 remains a real index.
int ControlIndex(const QObject* control) {
    const QVariant v = control ? control->property("Index") : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

namespace {

// Settings of QWidget itself that a new element takes from the first one, when that one set them.
void copyWidgetSettings(const QWidget* from, QWidget* to) {
    to->setEnabled(from->isEnabled());
    // Font, palette and cursor are copied only if set on the widget itself; copying inherited
    // values would stop the new element from following its parent.
    if (from->testAttribute(Qt::WA_SetFont)) to->setFont(from->font());
    if (from->testAttribute(Qt::WA_SetPalette)) to->setPalette(from->palette());
    if (from->testAttribute(Qt::WA_SetCursor)) to->setCursor(from->cursor());
    to->setToolTip(from->toolTip());
    to->setStatusTip(from->statusTip());
    to->setWhatsThis(from->whatsThis());
    to->setStyleSheet(from->styleSheet());
    to->setFocusPolicy(from->focusPolicy());
    to->setAutoFillBackground(from->autoFillBackground());
    to->setSizePolicy(from->sizePolicy());
    to->setMinimumSize(from->minimumSize());
    to->setMaximumSize(from->maximumSize());
    to->setContextMenuPolicy(from->contextMenuPolicy());
}

bool isNullPicture(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QPixmap: return v.value<QPixmap>().isNull();
    case QMetaType::QImage: return v.value<QImage>().isNull();
    case QMetaType::QIcon: return v.value<QIcon>().isNull();
    default: return false;
    }
}

// The properties the widget's own classes declare (beyond QWidget's), in declaration order.
void copyClassProperties(const QWidget* from, QWidget* to) {
    const QMetaObject* mo = from->metaObject();
    // Property numbers are only comparable within one class, so widgets of different classes copy
    // nothing here.
    if (to->metaObject() != mo) return;
    // Starting at QWidget's property count skips the inherited properties, which
    // copyWidgetSettings handles selectively.
    for (int i = QWidget::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!p.isWritable() || !p.isStored() || !p.isDesignable()) continue;
        // Only what differs: writing an unset value can undo another (a label's empty picture
        // would clear its text).
        const QVariant value = p.read(from);
        if (isNullPicture(value) || p.read(to) == value) continue;
        p.write(to, value);
    }
}

void copyDynamicProperties(const QWidget* from, QWidget* to) {
    for (const QByteArray& name : from->dynamicPropertyNames()) {
        // Index and Name belong to each element and are set by addElement; the "_q_" prefix marks
        // Qt's internal properties.
        if (name == "Index" || name == "Name" || name.startsWith("_q_")) continue;
        to->setProperty(name.constData(), from->property(name.constData()));
    }
}

} // namespace

ControlArrayBase::ControlArrayBase(const QString& name, QObject* owner) : QObject(owner), m_name(name) {
    setObjectName(name);
}

int ControlArrayBase::Count() const {
    int n = 0;
    for (const auto& [index, e] : m_elements) n += e.widget ? 1 : 0;
    return n;
}

// LBound and UBound take the first and last entry of this list, so they depend on m_elements
// iterating in ascending order. Entries whose widget is null are left out, as in Count and exists.
QList<int> ControlArrayBase::indexes() const {
    QList<int> out;
    for (const auto& [index, e] : m_elements) {
        if (e.widget) out.append(index);
    }
    return out;
}

int ControlArrayBase::LBound() const {
    const QList<int> all = indexes();
    if (all.isEmpty()) VBA::Raise(VBA::errSubscriptOutOfRange, m_name);
    return all.first();
}

int ControlArrayBase::UBound() const {
    const QList<int> all = indexes();
    if (all.isEmpty()) VBA::Raise(VBA::errSubscriptOutOfRange, m_name);
    return all.last();
}

bool ControlArrayBase::exists(int index) const {
    auto it = m_elements.find(index);
    return it != m_elements.end() && it->second.widget;
}

QWidget* ControlArrayBase::widget(int index) const {
    if (!exists(index))
        VBA::Raise(340, m_name, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    return m_elements.at(index).widget;
}

void ControlArrayBase::addElement(int index, QWidget* w, bool loaded) {
    if (index < 0 || index > 32767) VBA::Raise(VBA::errSubscriptOutOfRange, m_name);
    if (exists(index)) VBA::Raise(360, m_name, QStringLiteral("Object already loaded"));
    w->setObjectName(QStringLiteral("%1_%2").arg(m_name, QString::number(index)));
    w->setProperty("Index", index);
    w->setProperty("Name", m_name);
    // Stored before the connectors run, so a connector can already look the element up. An entry
    // with a null widget is overwritten.
    m_elements[index] = Element{w, loaded};
    for (const auto& connect : m_connectors) connect(index, w);
}

QWidget* ControlArrayBase::loadElement(int index, const std::function<QWidget*(QWidget*)>& make) {
    if (exists(index)) VBA::Raise(360, m_name, QStringLiteral("Object already loaded"));
    const QList<int> all = indexes();
    if (all.isEmpty())
        VBA::Raise(340, m_name, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    // The lowest index serves as the model: with elements 0 and 3, loading 5 copies from 0 and
    // UBound becomes 5.
    QWidget* first = m_elements.at(all.first()).widget;
    QWidget* w = make(first->parentWidget());
    copyWidgetSettings(first, w);
    copyDynamicProperties(first, w);
    auto* from = dynamic_cast<PersistentControl*>(first);
    auto* to = dynamic_cast<PersistentControl*>(w);
    // Controls that can save themselves are copied through a property bag, as if saved and read
    // back; the two extender properties are carried over separately.
    if (from && to) {
        PropertyBag bag;
        from->WriteProperties(bag);
        to->ReadProperties(bag);
        for (const char* name : {"Tag", "CausesValidation"}) {
            if (first->property(name).isValid()) setExtenderProperty(w, name, ExtenderProperty(first, name));
        }
    } else {
        copyClassProperties(first, w);
    }
    w->setGeometry(first->geometry());
    // The new element lies exactly over the first one and stays hidden until the caller moves and
    // shows it.
    w->setVisible(false);
    // Added only after copying, so signals raised by the copied values reach no connector's
    // handlers.
    addElement(index, w, true);
    emit Loaded(index);
    return w;
}

void ControlArrayBase::Unload(int index) {
    // Raises 340 for an index that doesn't exist, before the design-time check.
    QWidget* w = widget(index);
    if (!m_elements.at(index).loaded)
        VBA::Raise(362, m_name, QStringLiteral("Can't unload controls created at design time"));
    // The index is free again at once, while the widget lives until the event loop runs, since
    // Unload may be called from one of its own signals.
    m_elements.erase(index);
    w->hide();
    w->deleteLater();
}

void ControlArrayBase::onEach(std::function<void(int, QWidget*)> connector) {
    for (const auto& [index, e] : m_elements) {
        if (e.widget) connector(index, e.widget);
    }
    m_connectors.append(std::move(connector));
}

} // namespace Ui
