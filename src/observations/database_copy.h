#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <functional>

class QSqlDatabase;

// Both connections reach one database: the same file (by device and inode) or the same server's
// database.
bool IsSameDatabase(QSqlDatabase &a, QSqlDatabase &b);

// Copies every observation of one database into another (SQLite and PostgreSQL either way),
// every column both have, in one transaction of the target. Into an empty target the rows keep
// their keys and the observing sessions with their periods go along; a target that already
// holds observations is refused unless appending, which gives the copies new keys and no session;
// the source itself is refused as the target. The target must be an observation database at the
// current version.
// Returns the number of rows copied; throws VellumError (the target then is as it was).
qint64 CopyObservations(QSqlDatabase &from, QSqlDatabase &to, bool append,
                        const std::function<void(qint64 copied)> &progress = {});

// Inserts rows of values for those columns of OB_StarShow, in one transaction of the target, under
// the same rule: a target that holds observations already is refused unless appending.
// Returns the number of rows inserted; throws VellumError (the target then is as it was).
qint64 InsertObservationRows(QSqlDatabase &to, const QStringList &columns, const QList<QVariantList> &rows, bool append);
