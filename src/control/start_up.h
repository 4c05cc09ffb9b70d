#pragma once

#include "observations/database_target.h"

#include <QString>

#include <optional>

// What the window does at start-up, decided from the data folder and the user's settings before
// anything is opened.
struct StartUpPlan {
    QString refusal;        // for the exception log at once: what is refused and what is used instead
    bool folderRefused = false; // the folder itself is another user's: nothing is written into it
    QString status;         // the status bar's text, "" to leave it
    bool loadChart = false; // the chart is loaded and the entry starts afresh
    QString advice;         // for the exception log once the chart is loaded (an earlier program's file)
    std::optional<DatabaseTarget> database; // the database to open; none to open none
};

// A folder or database another user controls opens nothing (it could run anything on Save); a
// missing chart opens nothing; a refused shared-database setting falls back to the file; a
// missing file, or an earlier program's Jet file, opens the chart but no database.
StartUpPlan PlanStartUp(const QString &programFolder);
