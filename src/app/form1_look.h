#pragma once

class QLabel;
class QWidget;
namespace Ui {
class TForm1;
}

// The main window's look beyond its form: frame and fixed size, icon, palettes, the fixed texts,
// the lists' insert policies, the calendar's range and what night vision converts.
void DressMainWindow(QWidget *window, Ui::TForm1 &ui);

// The status bar's two panels: the message and the author's name.
struct StatusPanels {
    QLabel *text = nullptr, *author = nullptr;
};
StatusPanels MakeStatusPanels(Ui::TForm1 &ui);
