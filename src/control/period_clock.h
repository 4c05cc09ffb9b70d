#pragma once

#include "observations/running_period.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class ObservationStore;

// The observing period on the clock, one for the window and the sessions window: started, broken
// and ended by either, kept in the database from its start so that a restart keeps it running.
// Each command returns what to tell the observer and raises VellumError when it cannot be done.
class PeriodClock : public QObject {
    Q_OBJECT
public:
    // `now` gives UT.
    PeriodClock(ObservationStore &store, std::function<QDateTime()> now, QObject *parent = nullptr);

    // Reads the running period kept in the database (after opening one, and when another program
    // may have changed it).
    void reload();
    const std::optional<RunningPeriod> &running() const { return m_running; }
    QDateTime now() const { return m_now().toUTC(); }
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    // A period starts now in the open session; without one, in a new session of the observer's
    // from now, which becomes the open one (sessionOpened).
    QString start();
    // A break starts, or the one going on ends.
    QString toggleBreak();
    // The period ends now and joins its session, stored (periodEnded).
    QString end();
    // The running period as the status line shows it; "" when none runs.
    QString status() const;

signals:
    void changed();                  // started, a break, ended, reloaded
    void ticked();                   // each second while a period runs
    void sessionOpened(qint64 session);
    void periodEnded(qint64 session, const ObservingPeriod &period);

private:
    void keep(const std::optional<RunningPeriod> &period); // stored, then shown
    void show(const std::optional<RunningPeriod> &period);

    ObservationStore &m_store;
    std::function<QDateTime()> m_now;
    std::optional<RunningPeriod> m_running;
    QTimer m_tick;
};
