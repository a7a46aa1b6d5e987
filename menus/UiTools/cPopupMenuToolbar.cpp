// cPopupMenu: items an outside toolbar put in the menu (see cPopupMenu.h). Such an item carries
// the item data 0x56291024 and a key "_TAVOCC:<toolbar window>:<action>[:<button>[:<item key>]]";
// a click on it is told to the toolbar as WM_NOTIFY (hwndFrom, idFrom, 0x56291024) instead of a
// Click. The toolbar window's "tavoTbar:ControlPtr" property holds the object id of its control,
// which must be alive.
#include "cPopupMenu.h"
#include "Notify.h"
#include "VbError.h"

namespace Quarnel_UITools {

using namespace Win32;

namespace {
bool isNumber(const QString& text) { return VBA::IsNumeric(VBA::Variant(text)); }
} // namespace

QString cPopupMenu::OwnsMenuProperty() {
    return QStringLiteral("tavoTbar:OwnsMenu:") + QString::number(IdOf(static_cast<QObject*>(this)));
}

bool cPopupMenu::OwnedByToolbar() { return GetProp(m_hWndOwner, OwnsMenuProperty()) != 0; }

bool cPopupMenu::ToolbarItemClick(qint32 lIndex) {
    const QString key = item(lIndex).sKey;
    if (key.size() < 5) return false;
    const QStringList fields = key.split(QLatin1Char(':'));
    const auto field = [&](qsizetype n) -> const QString& {
        if (n > fields.size()) VBA::Raise(VBA::errSubscriptOutOfRange);
        return fields[n - 1];
    };
    if (fields.size() < 2 || fields[0] != QLatin1String("_TAVOCC") || !isNumber(fields[1])) return false;
    const HWND toolbar = VBA::CLng(VBA::Variant(fields[1]));
    if (!IsWindow(toolbar)) return false;
    const qint32 control = GetProp(toolbar, QStringLiteral("tavoTbar:ControlPtr"));
    if (control == 0 || !QObjectFromId(control)) return false;

    qint32 code = 0;
    const QString& action = field(3);
    if (action == QLatin1String("CST")) {
        code = 0x10000;
    } else if (action == QLatin1String("RST")) {
        code = 0x20000;
    } else if (action == QLatin1String("AOR")) {
        code = 0x30000;
    } else if (action == QLatin1String("BTN")) {
        if (!isNumber(field(4))) return false;
        code = VBA::CLng(VBA::Variant(fields[3]));
        setChecked(lIndex, !Checked(lIndex));
        if (fields.size() > 4) IndexForKey(fields.mid(4).join(QLatin1Char(':')));
    }

    auto record = std::make_shared<NMHDR>();
    record->hwndFrom = toolbar;
    record->idFrom = code;
    record->code = qint32(kToolbarItemData);
    HWND target = GetProp(toolbar, QStringLiteral("tavoTBar:NotifyWindow"));
    if (target == 0) target = m_hWndOwner;
    SendMessage(target, WM_NOTIFY, 0, IdOf(record));
    return true;
}

} // namespace Quarnel_UITools
