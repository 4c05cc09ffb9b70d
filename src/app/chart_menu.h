#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;

// What the chart's pop-up menu runs, one command per item.
struct ChartMenuCommands {
    std::function<void()> center, cancelDraw, clear, saveImage, search, donate, blog, about;
    std::function<void()> skyPanel, newChart, radiants, observerSettings, sharedDatabase, observingSessions,
        magnitudePlot, observations, zhrProfile, fireballTrajectory, nightVision;
    std::function<void()> startPeriod, breakPeriod, endPeriod; // the period clock
    std::function<void()> zoomIn, zoomOut, actualSize;         // the chart view's zoom
    std::function<void()> openPhotograph, solvePhotograph, showChart; // a photograph in place of the chart
    std::function<void(int percent)> nightBrightness;
    // Runs a command (the window's exception guard).
    std::function<void(const std::function<void()> &)> guard;
};

// The chart's pop-up menu pm1: the ten items, then the Sky submenu with its commands, the
// time-stamp choice, night vision and its brightness steps. Every action is added to the window
// too, so that its key works anywhere in it.
QMenu *BuildChartMenu(QWidget *window, const ChartMenuCommands &commands);

// Ticks the menu's night vision item and brightness step.
void ShowNightVisionInMenu(QMenu *menu, bool on, int brightness);
