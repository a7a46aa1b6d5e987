#pragma once
// The controls of a caller's window as the late-bound runner reaches them: by name, control
// arrays by name and index, and the settings every control shares (Top, Visible, Enabled,
// TabIndex, Tag, ZOrder) or its kind has (Caption, Value, Text, Year/Month/Day, list items),
// whatever widget the caller used: check boxes, labels, frames, date pickers, combos, list
// boxes, text boxes and the input control.
//
// A name that the window does not hold raises 438; an element already loaded 360, one that is
// not there 340 (as control arrays do).
#include "Variant.h"
#include <QString>

class QObject;
class QWidget;

namespace vex_Cristal3::Controlos {

// The window's control named `nome` (any letter case); 438 when there is none.
QWidget* controlo(QObject* janela, const QString& nome);
// Element `i` of the control array `nome` of the window.
QWidget* elemento(QObject* janela, const QString& nome, int i);
// Loads element `i` of the control array `nome` (a hidden copy of its lowest element).
QWidget* carrega(QObject* janela, const QString& nome, int i);

// A setting by its name: Caption, Value, Text, Year, Month, Day, ListIndex, ListCount, and the
// ones every control has (Left, Top, Width, Height in twips, Visible, Enabled, TabIndex, Tag),
// else the widget's own property of that name.
VBA::Variant le(QWidget* w, const QString& nome);
void escreve(QWidget* w, const QString& nome, const VBA::Variant& valor);

// List controls (combo boxes, list boxes).
void limpa(QWidget* lista);
void adiciona(QWidget* lista, const QString& item);
bool seleccionado(QWidget* lista, int item);

void paraAFrente(QWidget* w);   // ZOrder 0

} // namespace vex_Cristal3::Controlos
