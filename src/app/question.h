#pragma once

#include <QString>

class QWidget;

// Asks a yes-or-cancel question in a message box whose default button is Cancel (Return and
// Escape both keep things as they are); true for Yes.
bool AskYesOrCancel(QWidget *parent, const QString &title, const QString &question);
