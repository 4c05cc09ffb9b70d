/*
 * Runs one observing period through start, breaks and end, with the store holding a copy of the
 * state. Changes go through keep(), which stores and then shows them, while reload() takes the
 * state from the store and only shows it. The second timer runs just while a period does, and its
 * ticks serve the display: times come from now(), so a late tick costs no observing time.
 */
#include "control/period_clock.h"

#include "common/errors.h"
#include "observations/observation_store.h"

PeriodClock::PeriodClock(ObservationStore &store, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), m_store(store), m_now(std::move(now))
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &PeriodClock::ticked);
}

void PeriodClock::keep(const std::optional<RunningPeriod> &period)
{
    // Stored first: if the store raises an error, the period shown and the timer stay as they
    // were.
    m_store.KeepRunningPeriod(period);
    show(period);
}

void PeriodClock::reload()
{
    // Stays empty when reading fails, so a period shown until then is dropped from the display.
    std::optional<RunningPeriod> kept;
    try {
        kept = m_store.KeptRunningPeriod();
    } catch (const VellumError &) {
        // A database that cannot say keeps no clock.
    }
    show(kept);
}

void PeriodClock::show(const std::optional<RunningPeriod> &period)
{
    m_running = period;
    // Starting a timer that already runs restarts its interval, so after a break is toggled the
    // next tick comes a full second later.
    if (m_running)
        m_tick.start();
    else
        m_tick.stop();
    emit changed();
}

QString PeriodClock::start()
{
    if (m_running)
        throw VellumError(QStringLiteral("A period is running already (since %1 UT)")
                              .arg(m_running->start.toString(QStringLiteral("HH:mm:ss"))));
    // Asked before anything is created, so a store that cannot be written to gets neither a
    // session nor a period.
    m_store.RequireWritable();
    // Read once, so a new session and its first period begin at the same moment.
    const QDateTime at = now();
    RunningPeriod period;
    period.start = at;
    QString where;
    // The open session's key may name a session that is no longer stored; that counts as no open
    // session.
    if (const std::optional<qint64> open = m_store.OpenSession(); open && m_store.Session(*open)) {
        period.session = *open;
    } else {
        // The new session is given one hour from now to begin with.
        ObservingSession session = NewSession(m_store.Settings(), at, at.addSecs(3600));
        period.session = m_store.SaveSession(session);
        m_store.SetOpenSession(period.session);
        emit sessionOpened(period.session);
        where = QStringLiteral(" in a new, open session");
    }
    keep(period);
    return QStringLiteral("Period started %1 UT%2").arg(at.toString(QStringLiteral("HH:mm:ss")), where);
}

QString PeriodClock::toggleBreak()
{
    if (!m_running)
        throw VellumError(QStringLiteral("No period is running (Start Period first)"));
    const QDateTime at = now();
    keep(m_running->breakToggled(at));
    return m_running->onBreak() ? QStringLiteral("Break from %1 UT").arg(at.toString(QStringLiteral("HH:mm:ss")))
                                : QStringLiteral("Resumed %1 UT").arg(at.toString(QStringLiteral("HH:mm:ss")));
}

QString PeriodClock::end()
{
    if (!m_running)
        throw VellumError(QStringLiteral("No period is running (Start Period first)"));
    // A copy, because keep(std::nullopt) empties m_running and the messages below still need the
    // period.
    const RunningPeriod running = *m_running;
    const ObservingPeriod period = running.endedAt(now());
    const std::optional<ObservingSession> stored = m_store.Session(running.session);
    if (!stored) {
        // Cleared before the error is raised, or the period could never be ended and would block
        // the next start.
        keep(std::nullopt);
        throw VellumError(QStringLiteral("The period's session %1 is gone; the period from %2 UT was not kept")
                              .arg(running.session)
                              .arg(UtText(running.start)));
    }
    ObservingSession session = WithPeriod(*stored, period);
    // The session is saved before the running period is cleared: if saving fails, the period still
    // runs and can be ended again.
    m_store.SaveSession(session);
    keep(std::nullopt);
    emit periodEnded(session.key, period);
    return QStringLiteral("Period ended %1 UT, Teff %2 h (%3 min of breaks): give its Lm in Observing Sessions")
        .arg(period.end.toString(QStringLiteral("HH:mm:ss")))
        .arg(period.teff, 0, 'f', 3)
        .arg(running.brokenSeconds(period.end) / 60);
}

QString PeriodClock::status() const { return m_running ? RunningPeriodStatus(*m_running, now()) : QString(); }
