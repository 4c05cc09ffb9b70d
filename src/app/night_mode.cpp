/*
 * Passes each change of the night vision choice to the menu, the chart and the windows, reading it
 * back from m_choice so that all three show the same state.
 */
#include "app/night_mode.h"

#include "app/chart_image.h"
#include "app/chart_menu.h"
#include "app/night_look.h"

NightMode::NightMode(QWidget *window, QMenu *menu, ChartImage *chart, std::function<void()> toggle)
    : m_menu(menu), m_chart(chart), m_look(new NightLook(window, std::move(toggle))),
      m_choice(NightVisionChoice::load())
{
    // An off choice goes to the menu alone, as no window has been dressed yet.
    if (m_choice.on())
        show();
    else
        ShowNightVisionInMenu(m_menu, false, m_choice.brightness());
}

void NightMode::toggle()
{
    m_choice.toggle();
    show();
}

void NightMode::setBrightness(int percent)
{
    m_choice.setBrightness(percent);
    show();
}

void NightMode::show()
{
    ShowNightVisionInMenu(m_menu, m_choice.on(), m_choice.brightness());
    m_chart->setNightVision(m_choice.on(), m_choice.brightness());
    m_look->set(m_choice.on(), m_choice.brightness());
}
