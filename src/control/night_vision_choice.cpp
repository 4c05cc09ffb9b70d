/*
 * Keeps the night vision switch and its brightness in the user's settings. Values read and values
 * set pass through the same check against NightVision::Steps, and each change is written at once,
 * so no separate save is needed.
 */
#include "control/night_vision_choice.h"

#include "chart/night_vision.h"

#include <QSettings>

#include <algorithm>
#include <iterator>

namespace {

// Membership, not a range: a percent between two steps becomes the default, not the nearest step.
int stepOrDefault(int percent)
{
    return std::find(std::begin(NightVision::Steps), std::end(NightVision::Steps), percent) == std::end(NightVision::Steps)
               ? NightVision::DefaultBrightness
               : percent;
}

} // namespace

NightVisionChoice NightVisionChoice::load()
{
    const QSettings settings;
    NightVisionChoice choice;
    choice.m_brightness =
        stepOrDefault(settings.value(QStringLiteral("nightVision/brightness"), NightVision::DefaultBrightness).toInt());
    choice.m_on = settings.value(QStringLiteral("nightVision/on"), false).toBool();
    return choice;
}

void NightVisionChoice::toggle()
{
    m_on = !m_on;
    QSettings().setValue(QStringLiteral("nightVision/on"), m_on);
}

void NightVisionChoice::setBrightness(int percent)
{
    m_brightness = stepOrDefault(percent);
    QSettings().setValue(QStringLiteral("nightVision/brightness"), m_brightness);
}
