/*
 * Finds the controls of a window by name and reads or writes their settings by name, so that
 * callers need not know which Qt class stands behind a control. Lookups search the window's
 * descendants without regard to letter case and raise an error when nothing matches. Reading and
 * writing go through the same stages: names tied to a widget class first, then the settings shared
 * by all controls, then a late-bound call on the widget itself. The list functions handle combo
 * and list boxes directly and send other kinds to late-bound members.
 */
#include "Controlos.h"
#include "ControlArray.h"
#include "Extender.h"
#include "LateBound.h"
#include "VbError.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace vex_Cristal3::Controlos {
namespace {

const QString kFonteControlos = QStringLiteral("vex_Cristal3");

bool chamado(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

Ui::ControlArrayBase* matriz(QObject* janela, const QString& nome) {
    if (!janela) VBA::Raise(VBA::errObjectVariableNotSet, kFonteControlos);
    // The search is recursive, so arrays whose elements sit inside frames are found too; the first
    // match wins.
    const auto todas = janela->findChildren<Ui::ControlArrayBase*>();
    for (Ui::ControlArrayBase* m : todas)
        if (m->Name().compare(nome, Qt::CaseInsensitive) == 0) return m;
    VBA::Raise(LateBound::errObjectDoesntSupport, kFonteControlos,
               QStringLiteral("A janela não tem o controlo %1").arg(nome));
}

} // namespace

QWidget* controlo(QObject* janela, const QString& nome) {
    if (!janela) VBA::Raise(VBA::errObjectVariableNotSet, kFonteControlos);
    // The window itself is not among its descendants, so its own name is never matched here.
    const auto todos = janela->findChildren<QWidget*>();
    for (QWidget* w : todos)
        if (w->objectName().compare(nome, Qt::CaseInsensitive) == 0) return w;
    VBA::Raise(LateBound::errObjectDoesntSupport, kFonteControlos, QStringLiteral("A janela não tem o controlo %1").arg(nome));
}

QWidget* elemento(QObject* janela, const QString& nome, int i) { return matriz(janela, nome)->widget(i); }

QWidget* carrega(QObject* janela, const QString& nome, int i) { return matriz(janela, nome)->Load(i); }

// A name that is known but does not suit the widget's class falls through to the later stages:
// Caption of a text box, for example, ends at the extender or the late-bound call.
VBA::Variant le(QWidget* w, const QString& nome) {
    if (!w) VBA::Raise(VBA::errObjectVariableNotSet, kFonteControlos);
    if (chamado(nome, "Caption")) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        if (w->isWindow()) return w->windowTitle();
    }
    if (chamado(nome, "Value")) {
        if (auto* c = qobject_cast<QCheckBox*>(w)) return int16_t(c->isChecked() ? 1 : 0);
        if (auto* d = qobject_cast<QDateTimeEdit*>(w)) return VBA::Date::fromQDateTime(d->dateTime());
    }
    if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
        if (chamado(nome, "Year")) return d->date().year();
        if (chamado(nome, "Month")) return d->date().month();
        if (chamado(nome, "Day")) return d->date().day();
    }
    if (chamado(nome, "Text")) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentItem() ? l->currentItem()->text() : QString();
    }
    if (chamado(nome, "ListIndex")) {
        // Both classes give -1 when nothing is current.
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
        if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow();
    }
    if (chamado(nome, "ListCount")) {
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
        if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
    }
    const QByteArray n = nome.toLatin1();
    // An invalid result means that the name is not a shared setting, so the widget's own property
    // is tried next.
    const QVariant v = Ui::ExtenderProperty(w, n.constData());
    if (!v.isValid()) return LateBound::Get(w, nome);
    return LateBound::FromQVariant(v);
}

void escreve(QWidget* w, const QString& nome, const VBA::Variant& valor) {
    if (!w) VBA::Raise(VBA::errObjectVariableNotSet, kFonteControlos);
    if (chamado(nome, "Caption")) {
        const QString t = VBA::CStr(valor);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setText(t);
        if (auto* l = qobject_cast<QLabel*>(w)) return l->setText(t);
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->setTitle(t);
        if (w->isWindow()) return w->setWindowTitle(t);
    }
    if (chamado(nome, "Value")) {
        // Exactly 1 ticks the box; any other number, such as 0 or 2, clears it.
        if (auto* c = qobject_cast<QCheckBox*>(w)) return c->setChecked(VBA::CLng(valor) == 1);
        if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
            // A date the picker refuses (outside its range) is an error, as the picker raises one.
            const QDateTime dt = VBA::CDate(valor).toQDateTime();
            if (dt < d->minimumDateTime() || dt > d->maximumDateTime())
                VBA::Raise(VBA::errInvalidPropertyValue, kFonteControlos);
            return d->setDateTime(dt);
        }
    }
    if (chamado(nome, "Text")) {
        const QString t = VBA::CStr(valor);
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(t);
        // A combo that cannot be edited changes only if one of its entries has this text.
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->setCurrentText(t);
    }
    if (chamado(nome, "ListIndex")) {
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->setCurrentIndex(VBA::CLng(valor));
        // NoUpdate moves the current row and leaves the selection alone. pAtribuirParametros
        // depends on it: it moves ListIndex while walking the selected rows, and a plain
        // setCurrentRow would change that selection.
        if (auto* l = qobject_cast<QListWidget*>(w)) return l->setCurrentRow(VBA::CLng(valor), QItemSelectionModel::NoUpdate);
    }
    const QByteArray n = nome.toLatin1();
    static const char* const comuns[] = {"Left", "Top", "Width", "Height", "Visible", "Enabled", "TabIndex", "Tag",
                                         "ToolTipText", "CausesValidation"};
    // The extender gets the spelling from the table, not the caller's, so "visible" arrives as
    // "Visible".
    for (const char* c : comuns)
        if (chamado(nome, c)) return Ui::setExtenderProperty(w, c, LateBound::ToQVariant(valor, QMetaType::fromType<QVariant>()));
    LateBound::Set(w, nome, valor);
}

void limpa(QWidget* lista) {
    if (auto* c = qobject_cast<QComboBox*>(lista)) return c->clear();
    if (auto* l = qobject_cast<QListWidget*>(lista)) return l->clear();
    LateBound::Call(lista, QStringLiteral("Clear"));
}

void adiciona(QWidget* lista, const QString& item) {
    if (auto* c = qobject_cast<QComboBox*>(lista)) return c->addItem(item);
    if (auto* l = qobject_cast<QListWidget*>(lista)) return l->addItem(item);
    LateBound::Call(lista, QStringLiteral("AddItem"), {item});
}

bool seleccionado(QWidget* lista, int item) {
    if (auto* l = qobject_cast<QListWidget*>(lista)) {
        // Rows count from 0: with 3 rows, 3 is already an error. Without this test item() would
        // give null and the next line would dereference it.
        if (item < 0 || item >= l->count()) VBA::Raise(VBA::errInvalidPropertyValue, kFonteControlos);
        return l->item(item)->isSelected();
    }
    return VBA::CBool(LateBound::Get(lista, QStringLiteral("Selected"), {item}));
}

void paraAFrente(QWidget* w) { Ui::ZOrder(w, 0); }

} // namespace vex_Cristal3::Controlos
