#pragma once

#include "observations/observer_settings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QSqlDatabase;

// One stretch of a watch with its own conditions.
struct ObservingPeriod {
    QDateTime start, end; // UT
    double teff = 0;   // effective observing time, hours
    double lm = 0;     // limiting magnitude
    double f = 1;      // cloud (field obstruction) factor, 1 for a clear field
    std::optional<double> fieldRa, fieldDec; // the field's centre when it moved, degrees; else the session's
    // The factor for a field obscured by that percentage: F = 1 / (1 - p / 100).
    static double factorForObscured(double percent) { return 1.0 / (1.0 - percent / 100.0); }
    double obscuredPercent() const { return 100.0 * (1.0 - 1.0 / f); }
};

// One observer's watch: when, where, the field's centre and its periods.
struct ObservingSession {
    qint64 key = 0;    // 0 until stored
    QString observerName, imoCode;
    QDateTime start, end; // UT
    std::optional<Site> site;
    QString city, country;
    std::optional<double> fieldRa, fieldDec; // degrees, J2000
    QList<ObservingPeriod> periods;          // in time order
    // The showers the observer watched (codes); none given: the ones active and above the horizon.
    std::optional<QStringList> watched;
};

// "YYYY-MM-DD HH:MM:SS" in UT, as sessions store and the VMDB reads it.
QString UtText(const QDateTime &ut);
// That form (also "T" between date and time, or without seconds) read as UT; invalid otherwise.
QDateTime ParseUtText(const QString &text);

// A new session of the account's observer: their name, code and site, the times given.
ObservingSession NewSession(const ObserverSettings &settings, const QDateTime &start, const QDateTime &end);

// The sessions of a database, newest first (without their periods).
QList<ObservingSession> ReadSessions(QSqlDatabase &db);
// One session with its periods; none when there is no such key.
std::optional<ObservingSession> ReadSession(QSqlDatabase &db, qint64 key);
// Stores the session and replaces its periods, in one transaction; returns its key.
// Throws VellumError with the database's message.
qint64 SaveSession(QSqlDatabase &db, ObservingSession &session);
// Gives the session the observations whose UT time (by the observer's time scale) lies within
// [from, to); returns how many. Rows of another session are left to it.
int AssignObservations(QSqlDatabase &db, qint64 session, const QDateTime &from, const QDateTime &to,
                       const ObserverSettings &settings);

// An observation of a session, as its report needs it.
struct SessionObservation {
    qint64 key = 0;
    qint32 seqNo = 0;
    QDateTime ut;
    double magnitude = 0;
    QString storedName;
    std::optional<SkyTrailEnds> trail; // start and end on the sky
};
// The observations of a session in time order; their times turned into UT by the settings.
QList<SessionObservation> ReadSessionObservations(QSqlDatabase &db, qint64 session, const ObserverSettings &settings);
// The observations of every session, by session key, each session's in time order.
QHash<qint64, QList<SessionObservation>> ReadObservationsBySession(QSqlDatabase &db, const ObserverSettings &settings);
// Every session with its periods, in one pass over each table.
QList<ObservingSession> ReadSessionsWithPeriods(QSqlDatabase &db);
