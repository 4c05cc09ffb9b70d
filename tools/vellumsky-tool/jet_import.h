#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The observations of an earlier program's Jet (Access) database, read through mdbtools' libmdb.
struct JetObservations {
    QStringList columns;       // OB_StarShow's columns without its key, as the target names them
    QList<QVariantList> rows;  // values as stored: numbers, texts, date-times in the stored text form, NULLs
    QList<std::pair<QString, QString>> queries; // saved queries: name and SQL text (empty when not recorded)
};

// Reads every row of OB_StarShow; throws VellumError naming what is wrong: no Jet file, no
// OB_StarShow, a column that differs from the layout, an unreadable row.
JetObservations ReadJetObservations(const QString &path);
