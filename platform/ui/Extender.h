#pragma once
// The settings a host form gives every control placed on it, for any widget: position and size
// in twips, visibility, tab order, tag, tool tip, validation, front/back order, focus.
// Widgets that declare a property of the same name (vexBotao, vex_input) keep these values
// there; any other widget keeps Tag and CausesValidation as dynamic properties.
#include <QString>
#include <QVariant>

class QWidget;

namespace Ui {

int Left(const QWidget* w);     // twips, in the parent's coordinates
int Top(const QWidget* w);
int Width(const QWidget* w);
int Height(const QWidget* w);
void setLeft(QWidget* w, int twips);
void setTop(QWidget* w, int twips);
void setWidth(QWidget* w, int twips);
void setHeight(QWidget* w, int twips);
void Move(QWidget* w, int left, int top, int width = -1, int height = -1);   // -1 keeps the size

// Visible as the host set it (a control inside a hidden container still reads True).
bool Visible(const QWidget* w);

// Position among the controls of the same container in the tab order, from 0. Setting it moves
// the control there, renumbers the others and rebuilds the window's tab order (controls inside
// a container follow the container's place).
int TabIndex(QWidget* w);
void setTabIndex(QWidget* w, int index);

QString Tag(const QWidget* w);
void setTag(QWidget* w, const QString& tag);

// Whether moving the focus into this control validates the control left (True unless set).
bool CausesValidation(const QWidget* w);
void setCausesValidation(QWidget* w, bool value);

// 0 brings the control to the front of its container, 1 sends it to the back.
void ZOrder(QWidget* w, int position = 0);
// Gives the control the focus (nothing happens while it cannot take it).
void SetFocus(QWidget* w);

// Any of the settings above by name ("Left", "Top", "Width", "Height", "Visible", "Enabled",
// "TabIndex", "Tag", "ToolTipText", "CausesValidation", "Index", "Name"), else the widget's own
// property of that name: for late-bound callers that treat every control alike.
QVariant ExtenderProperty(QWidget* w, const char* name);
void setExtenderProperty(QWidget* w, const char* name, const QVariant& value);

} // namespace Ui
