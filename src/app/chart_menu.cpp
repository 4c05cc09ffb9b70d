/*
 * Builds the chart's pop-up menu as a tree of QActions and ties its items to the callbacks it is
 * given. Commands are run through the guard callback, while the two kept choices go straight to
 * and from QSettings. Actions made by the local helper also join the window. ShowNightVisionInMenu
 * later finds the night vision items again by the object names set here, so the two functions must
 * keep the same names.
 */
#include "app/chart_menu.h"

#include "chart/night_vision.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>
#include <QWidget>
#include <tuple>

QMenu *BuildChartMenu(QWidget *window, const ChartMenuCommands &c)
{
    // The window is the menu's parent and so owns it; callers need not delete the result.
    auto *pm1 = new QMenu(window);
    pm1->setObjectName(QStringLiteral("pm1"));
    // A menu is a window of its own, and Qt hands a parent's font and palette down to such a child
    // only with this attribute. Each submenu needs it set again.
    pm1->setAttribute(Qt::WA_WindowPropagation);
    auto item = [&](QMenu *menu, const char *name, const QString &caption, const std::function<void()> &run,
                    const QKeySequence &keys = {}) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        // Qt fires a shortcut only through a widget its action belongs to, and a closed menu does
        // not count. Without this the keys would be dead until the menu is open.
        window->addAction(action);
        // The guard and the command are captured as copies, because `c` is only a reference and
        // may be gone by the time an item is chosen. With the window as context the connection
        // ends when the window does.
        QObject::connect(action, &QAction::triggered, window, [guard = c.guard, run] { guard(run); });
        return action;
    };
    item(pm1, "Center1", QStringLiteral("Center"), c.center, QKeySequence(Qt::CTRL | Qt::Key_Home));
    item(pm1, "CancelDraw1", QStringLiteral("Cancel Draw"), c.cancelDraw, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    item(pm1, "Clear1", QStringLiteral("Clear"), c.clear, QKeySequence(Qt::CTRL | Qt::Key_L));
    item(pm1, "SaveImage1", QStringLiteral("Save Image"), c.saveImage, QKeySequence(Qt::CTRL | Qt::Key_E));
    pm1->addSeparator()->setObjectName(QStringLiteral("N1"));
    item(pm1, "Search1", QStringLiteral("Search"), c.search, QKeySequence(Qt::CTRL | Qt::Key_F));
    pm1->addSeparator()->setObjectName(QStringLiteral("N2"));
    item(pm1, "Donate1", QStringLiteral("Donate"), c.donate);
    item(pm1, "Help1", QStringLiteral("Blog"), c.blog);
    item(pm1, "About1", QStringLiteral("About"), c.about, QKeySequence(Qt::Key_F1));

    // New commands live in one submenu after the ten items.
    pm1->addSeparator()->setObjectName(QStringLiteral("N3"));
    QMenu *sky = pm1->addMenu(QStringLiteral("Sky"));
    sky->setObjectName(QStringLiteral("SkyMenu"));
    sky->setAttribute(Qt::WA_WindowPropagation);
    sky->menuAction()->setObjectName(QStringLiteral("Sky1"));
    item(sky, "SkyPanel1", QStringLiteral("Sky Panel"), c.skyPanel, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    item(sky, "NewChart1", QStringLiteral("New Chart ..."), c.newChart);
    item(sky, "OpenPhotograph1", QStringLiteral("Open Photograph ..."), c.openPhotograph, QKeySequence(Qt::CTRL | Qt::Key_O));
    item(sky, "SolvePhotograph1", QStringLiteral("Solve Photograph ..."), c.solvePhotograph);
    item(sky, "ShowChart1", QStringLiteral("Show Chart"), c.showChart);
    item(sky, "Radiants1", QStringLiteral("Radiants"), c.radiants, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    item(sky, "ObserverSettings1", QStringLiteral("Observer Settings ..."), c.observerSettings);
    item(sky, "SharedDatabase1", QStringLiteral("Shared Database ..."), c.sharedDatabase);
    item(sky, "ObservingSessions1", QStringLiteral("Observing Sessions ..."), c.observingSessions);
    item(sky, "StartPeriod1", QStringLiteral("Start Period"), c.startPeriod, QKeySequence(Qt::Key_F6));
    item(sky, "BreakPeriod1", QStringLiteral("Break / Resume"), c.breakPeriod, QKeySequence(Qt::Key_F7));
    item(sky, "EndPeriod1", QStringLiteral("End Period"), c.endPeriod, QKeySequence(Qt::Key_F8));
    QAction *zoomIn = item(sky, "ZoomIn1", QStringLiteral("Zoom In"), c.zoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    // This replaces the single key set by the helper, so Ctrl and plus has to be listed again. On
    // many keyboards plus is Shift and the equals key, and the second entry spares the Shift.
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    item(sky, "ZoomOut1", QStringLiteral("Zoom Out"), c.zoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus));
    item(sky, "ActualSize1", QStringLiteral("Actual Size"), c.actualSize, QKeySequence(Qt::CTRL | Qt::Key_0));
    item(sky, "MagnitudePlot1", QStringLiteral("Magnitude Plot ..."), c.magnitudePlot);
    item(sky, "Observations1", QStringLiteral("Observations ..."), c.observations);
    item(sky, "ZhrProfile1", QStringLiteral("ZHR Profile ..."), c.zhrProfile);
    item(sky, "FireballTrajectory1", QStringLiteral("Fireball Trajectory ..."), c.fireballTrajectory);
    // Choices kept for the user, off by default (the window then behaves as it always did): the
    // meteor's time is the moment it is marked, not the moment typing ends; the proposed number
    // goes on from the highest stored tonight, also after a restart.
    for (const auto &[name, text, key] :
         {std::tuple{"StampTimeWhenMarking1", "Stamp Time When Marking", "stampTimeWhenMarking"},
          std::tuple{"NumberOnFromTonight1", "Number On From Tonight's Last Meteor", "numberOnFromTonight"}}) {
        // These two do not go through the helper: they have no command, no shortcut and no guard,
        // only a stored setting.
        QAction *choice = sky->addAction(QString::fromUtf8(text));
        choice->setObjectName(QLatin1String(name));
        choice->setCheckable(true);
        // The stored value is set before the connection is made, so that restoring the tick does
        // not write the setting back.
        choice->setChecked(QSettings().value(QLatin1String(key), false).toBool());
        // The key is a pointer to a string literal, which lives as long as the program, so
        // capturing the pointer is enough.
        QObject::connect(choice, &QAction::toggled, window, [key](bool on) { QSettings().setValue(QLatin1String(key), on); });
    }
    sky->addSeparator();
    QAction *night = item(sky, "NightVision1", QStringLiteral("Night Vision"), c.nightVision,
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    // Being checkable, the item flips its own tick when chosen, before the command runs.
    night->setCheckable(true);
    QMenu *brightness = sky->addMenu(QStringLiteral("Night Brightness"));
    brightness->setObjectName(QStringLiteral("NightBrightnessMenu"));
    brightness->setAttribute(Qt::WA_WindowPropagation);
    // An action group is exclusive by default: ticking one step unticks the one before.
    auto *steps = new QActionGroup(brightness);
    for (int percent : NightVision::Steps) {
        QAction *step = brightness->addAction(QStringLiteral("%1 %").arg(percent));
        // The name carries the number, so a step of 50 would be NightBrightness50;
        // ShowNightVisionInMenu builds the same name from its argument.
        step->setObjectName(QStringLiteral("NightBrightness%1").arg(percent));
        step->setCheckable(true);
        step->setData(percent);
        steps->addAction(step);
        // This listens to triggered, not toggled: a tick set from code emits only toggled, so
        // showing the current step does not set the brightness again.
        QObject::connect(step, &QAction::triggered, window,
                         [guard = c.guard, set = c.nightBrightness, percent] { guard([&] { set(percent); }); });
    }
    return pm1;
}

// The search goes down into submenus, so the pop-up menu itself can be passed. A brightness that
// matches no step leaves the ticked step as it was.
void ShowNightVisionInMenu(QMenu *menu, bool on, int brightness)
{
    if (QAction *toggle = menu->findChild<QAction *>(QStringLiteral("NightVision1")))
        toggle->setChecked(on);
    if (QAction *step = menu->findChild<QAction *>(QStringLiteral("NightBrightness%1").arg(brightness)))
        step->setChecked(true);
}
