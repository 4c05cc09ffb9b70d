#pragma once

#include "control/night_vision_choice.h"

#include <functional>

class ChartImage;
class NightLook;
class QMenu;
class QWidget;

// The window's night vision: the user's choice (kept between runs) shown by the chart, every
// window of the program and the menu's ticks. Only the way of showing changes: the chart's pixels
// and every stored value stay as they are.
class NightMode {
public:
    // Takes up the choice kept last time; `toggle` runs when Ctrl+Shift+N is pressed where no
    // shortcut takes it.
    NightMode(QWidget *window, QMenu *menu, ChartImage *chart, std::function<void()> toggle);

    void toggle();
    void setBrightness(int percent);
    bool on() const { return m_choice.on(); }
    int brightness() const { return m_choice.brightness(); }

private:
    void show();

    QMenu *m_menu;
    ChartImage *m_chart;
    NightLook *m_look;
    NightVisionChoice m_choice;
};
