#pragma once

#include <QString>
#include <QStringList>

// The folder that holds "SkyChart.BMP", "SkyDB.mdb" and the files the program writes.
struct DataFolder {
    QString path;         // ends with '/'
    bool portable = false; // the executable's own folder
    QStringList created;  // files made at this start (a first start in installed mode)
    QString error;        // why the folder could not be made or filled; empty when all is well
};

// Chooses once at start: the executable's folder when it holds the chart or the database
// (portable); otherwise the per-user data folder, made on first start with the default chart and
// its projection copied from the shared data folder and an empty database. Nothing that exists
// there is ever replaced.
DataFolder ChooseDataFolder(const QString &executableFolder, const QString &userDataFolder,
                            const QString &sharedDataFolder);

// The shared data folder of an installed or built program: ../share/vellumsky beside the
// executable's folder.
QString SharedDataFolder(const QString &executableFolder);
