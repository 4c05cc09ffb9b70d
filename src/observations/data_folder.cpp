/*
 * Chooses the folder for the chart and the database, and fills it where files are absent. A
 * program folder that already holds either file is used as it stands; otherwise the user's folder
 * is created, checked for foreign control and only then filled. Failures before the filling return
 * at once, while later ones are collected so the remaining files are still tried.
 */
#include "observations/data_folder.h"

#include "common/file_trust.h"
#include "observations/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// An empty folder becomes "/", which is why ChooseDataFolder tests userDataFolder itself for
// emptiness.
QString withSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

} // namespace

// cleanPath resolves the ".." and drops a trailing slash: "/opt/app/bin" gives
// "/opt/app/share/vellumsky/".
QString SharedDataFolder(const QString &executableFolder)
{
    return QDir::cleanPath(executableFolder + QStringLiteral("/../share/vellumsky")) + u'/';
}

DataFolder ChooseDataFolder(const QString &executableFolder, const QString &userDataFolder,
                            const QString &sharedDataFolder)
{
    DataFolder result;
    const QString own = withSlash(executableFolder);
    if (QFileInfo::exists(own + QStringLiteral("SkyChart.BMP")) || QFileInfo::exists(own + QStringLiteral("SkyDB.mdb"))) {
        result.path = own;
        result.portable = true;
        return result;
    }
    result.path = withSlash(userDataFolder);
    if (userDataFolder.isEmpty() || !QDir().mkpath(result.path)) {
        result.error = QStringLiteral("Cannot create the data folder \"%1\"").arg(QDir::toNativeSeparators(result.path));
        return result;
    }
    // A folder another user controls gets nothing of ours: the start-up names it and opens nothing.
    if (const QString why = ForeignControlOf(result.path); !why.isEmpty()) {
        result.error = QStringLiteral("The data folder \"%1\" is %2: nothing was copied into it")
                           .arg(QDir::toNativeSeparators(result.path), why);
        return result;
    }
    QStringList problems;
    const QString shared = withSlash(sharedDataFolder);
    for (const char *const file : {"SkyChart.BMP", "SkyChart.projection"}) {
        const QString name = QLatin1String(file);
        const QString target = result.path + name;
        // exists() follows links and is false for a dangling one, so the link is tested separately
        // and left alone.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        // Copied under a name of its own and renamed, so a half copy is never taken for the chart;
        // another first start may be seeding the folder at the same moment, and a complete file
        // already there is what both want.
        const QString partial = target + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128);
        const bool copied = QFile::copy(shared + name, partial);
        // QFile::rename does not overwrite, so a target that appeared meanwhile stays.
        const bool renamed = copied && QFile::rename(partial, target);
        QFile::remove(partial);
        if (!renamed && copied && QFileInfo::exists(target))
            continue;
        if (!renamed) {
            problems.append(QStringLiteral("Cannot copy \"%1\" to \"%2\"")
                                .arg(QDir::toNativeSeparators(shared + name), QDir::toNativeSeparators(target)));
            continue;
        }
        // QFile::copy carries over the source's permissions; a read-only shared file would
        // otherwise leave the owner a chart that cannot be written.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        result.created.append(name);
    }
    const QString database = result.path + QStringLiteral("SkyDB.mdb");
    if (!QFileInfo::exists(database)) {
        const QString error = CreateObservationDatabase(database);
        if (error.isEmpty())
            result.created.append(QStringLiteral("SkyDB.mdb"));
        else
            problems.append(error);
    }
    // `created` may name files even when `error` is set.
    result.error = problems.join(QStringLiteral("; "));
    return result;
}
