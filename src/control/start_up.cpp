/*
 * Works out the start-up plan by a chain of checks, each of which may return early with what has
 * been settled so far. The order matters: control of the files is checked before their contents,
 * the chart before the database, and the shared setting before the local file, which is needed
 * only without it.
 */
#include "control/start_up.h"

#include "common/file_trust.h"
#include "control/shared_database_setting.h"
#include "observations/jet_signature.h"

#include <QDir>
#include <QFileInfo>

StartUpPlan PlanStartUp(const QString &programFolder)
{
    StartUpPlan plan;
    // The folder must end with a separator, as the names are appended directly: "/data/sky/" gives
    // "/data/sky/SkyDB.mdb".
    const QString database = programFolder + QLatin1String("SkyDB.mdb");
    // The folder comes first, so folderRefused is set even when the database would be refused too.
    for (const QString &path : {programFolder, database}) {
        if (const QString why = ForeignControlOf(path); !why.isEmpty()) {
            plan.refusal = QStringLiteral("\"%1\" is %2: Vellumsky uses nothing another user controls, so no chart and "
                                          "no database are opened. Use a folder and files of your own (chmod go-w, chown).")
                               .arg(QDir::toNativeSeparators(path), why);
            plan.status = QStringLiteral("Program folder not safe: nothing opened");
            plan.folderRefused = path == programFolder;
            return plan;
        }
    }
    if (!QFileInfo::exists(programFolder + QLatin1String("SkyChart.BMP"))) {
        plan.status = QStringLiteral("SkyChart.BMP : Not Exist");
        return plan;
    }
    const std::optional<DatabaseTarget> shared = ReadSharedDatabaseSetting(plan.refusal);
    // A refusal does not end the plan. If the local file is missing as well, the next check
    // replaces this status, but the refusal text stays for the log.
    if (!plan.refusal.isEmpty()) // saves go to the local file: the observer must know before the first one
        plan.status = QStringLiteral("Shared database setting refused: saving to SkyDB.mdb");
    if (!shared && !QFileInfo::exists(database)) {
        plan.status = QStringLiteral("SkyDB.MDB : Not Exist");
        return plan;
    }
    plan.loadChart = true;
    // With a shared database the local file is not used, so its format does not matter.
    if (!shared && IsJetDatabaseFile(database)) {
        // An earlier program's file: said where it is seen, and left alone.
        plan.advice = JetDatabaseAdvice(database);
        plan.status = plan.advice;
        return plan;
    }
    if (shared) {
        plan.database = *shared;
    } else {
        plan.database = DatabaseTarget();
        plan.database->path = database;
    }
    return plan;
}
