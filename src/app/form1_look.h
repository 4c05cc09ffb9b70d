#pragma once

#include "chart/colour.h"

#include <QSize>

class QLabel;
class QWidget;
class SkyPanel;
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

// The form's size; at it every widget stands where the form puts it.
inline constexpr QSize MainWindowSize(992, 666);
// Lays the chart view and the status bar out over the window's size: the view takes what the
// window grows by, the floating panels keep their places.
void LayOutMainWindow(Ui::TForm1 &ui, const StatusPanels &panels, QSize size);

// The Sky panel over the chart view, hidden until asked for, below the donation panel.
SkyPanel *MakeSkyPanel(Ui::TForm1 &ui);

// The marker colour's swatch shows that colour.
void ShowSwatchColour(Ui::TForm1 &ui, TColor colour);

// The window is centred on its screen when it is first shown.
void CentreWhenFirstShown(QWidget *window);
