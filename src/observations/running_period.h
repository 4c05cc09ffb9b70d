#pragma once

#include "observations/sessions.h"

#include <QDateTime>
#include <QString>

#include <optional>

// An observing period kept by the clock while it runs. It is stored the moment it starts and at
// every break, so that a restart or a crash keeps it running.
struct RunningPeriod {
    qint64 session = 0;      // the session the period will join
    QDateTime start;         // UT
    qint64 breakSeconds = 0; // of the breaks already ended
    int breaks = 0;          // breaks taken, the one going on included
    QDateTime breakStart;    // UT; invalid unless on a break

    bool onBreak() const { return breakStart.isValid(); }
    // Seconds since the start, and of them the seconds spent on breaks, at `now`.
    qint64 elapsedSeconds(const QDateTime &now) const;
    qint64 brokenSeconds(const QDateTime &now) const;
    // The effective time so far, hours rounded to three decimals.
    double teff(const QDateTime &now) const;
    // A break starts, or the one going on ends.
    RunningPeriod breakToggled(const QDateTime &now) const;
    // The period as it ends at `now` (a break going on ends with it): Lm still to be given, F 1.
    ObservingPeriod endedAt(const QDateTime &now) const;

    // One line of text for the settings table, and back; none when the text is not one.
    QString text() const;
    static std::optional<RunningPeriod> FromText(const QString &text);
    bool operator==(const RunningPeriod &) const = default;
};

// The session with the ended period among its periods (in time order), its hours widened to hold it.
ObservingSession WithPeriod(ObservingSession session, const ObservingPeriod &period);

// What the status line shows of a running period: "Period 0:42:10  Teff 0.650 h  1 break (since 23:10 UT)".
QString RunningPeriodStatus(const RunningPeriod &period, const QDateTime &now);
