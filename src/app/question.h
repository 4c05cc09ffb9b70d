#pragma once

#include <QString>

class QWidget;

// Asks a yes-or-cancel question in a message box whose default button is Cancel (Return and
// Escape both keep things as they are); true for Yes.
bool AskYesOrCancel(QWidget *parent, const QString &title, const QString &question);

// What to do with unsaved edits before a window closes.
enum class UnsavedChoice { Save, Discard, Cancel };
// Asks in a message box whose default button is Save (Escape cancels).
UnsavedChoice AskSaveDiscardOrCancel(QWidget *parent, const QString &title, const QString &question);
