/*
 * Does the timekeeping of an observing period while it runs, and turns it into a finished one. The
 * caller passes the current time to each calculation, so elapsed time, breaks and Teff are derived
 * from stored moments instead of a ticking counter. Toggling a break returns a changed copy, and
 * text() and FromText() carry the state to storage and back. Once ended, the period is merged into
 * its session by WithPeriod.
 */
#include "observations/running_period.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

// A clock set back to before the start gives 0, not a negative time.
qint64 RunningPeriod::elapsedSeconds(const QDateTime &now) const { return std::max<qint64>(0, start.secsTo(now)); }

qint64 RunningPeriod::brokenSeconds(const QDateTime &now) const
{
    // With 600 s of ended breaks and one begun 120 s ago this gives 720.
    return breakSeconds + (onBreak() ? std::max<qint64>(0, breakStart.secsTo(now)) : 0);
}

double RunningPeriod::teff(const QDateTime &now) const
{
    const qint64 seconds = std::max<qint64>(0, elapsedSeconds(now) - brokenSeconds(now));
    // Dividing seconds by 3.6 gives thousandths of an hour, which are rounded and then scaled:
    // 2340 s is 650 thousandths, so 0.65 h.
    return std::round(seconds / 3.6) / 1000.0;
}

RunningPeriod RunningPeriod::breakToggled(const QDateTime &now) const
{
    RunningPeriod next = *this;
    if (onBreak()) {
        // Ending a break folds its length into the total and clears its start. The number of
        // breaks stays put, as it was raised when the break began.
        next.breakSeconds = brokenSeconds(now);
        next.breakStart = QDateTime();
    } else {
        next.breakStart = now.toUTC();
        ++next.breaks;
    }
    return next;
}

ObservingPeriod RunningPeriod::endedAt(const QDateTime &now) const
{
    ObservingPeriod p;
    p.start = start;
    // Keeps the end from falling before the start when the clock has been set back.
    p.end = std::max(now.toUTC(), start);
    p.teff = teff(now);
    return p;
}

QString RunningPeriod::text() const
{
    // Five fields are written even when no break is going on; the last is then empty, and
    // FromText() relies on that count.
    return QStringList{QString::number(session), UtText(start), QString::number(breakSeconds), QString::number(breaks),
                       breakStart.isValid() ? UtText(breakStart) : QString()}
        .join(u';');
}

std::optional<RunningPeriod> RunningPeriod::FromText(const QString &text)
{
    const QStringList parts = text.split(u';');
    if (parts.size() != 5)
        return std::nullopt;
    RunningPeriod p;
    bool sessionOk = false, secondsOk = false, breaksOk = false;
    p.session = parts[0].toLongLong(&sessionOk);
    p.start = ParseUtText(parts[1]);
    p.breakSeconds = parts[2].toLongLong(&secondsOk);
    p.breaks = parts[3].toInt(&breaksOk);
    if (!parts[4].isEmpty())
        p.breakStart = ParseUtText(parts[4]);
    // One bad field rejects the whole text. An empty last field means no break, but one that is
    // filled and unreadable is refused, not taken as no break.
    if (!sessionOk || p.session <= 0 || !p.start.isValid() || !secondsOk || p.breakSeconds < 0 || !breaksOk
        || p.breaks < 0 || (!parts[4].isEmpty() && !p.breakStart.isValid()))
        return std::nullopt;
    return p;
}

ObservingSession WithPeriod(ObservingSession session, const ObservingPeriod &period)
{
    session.periods.append(period);
    // Sorting after the append puts a period that started before existing ones in its place.
    std::sort(session.periods.begin(), session.periods.end(),
              [](const ObservingPeriod &a, const ObservingPeriod &b) { return a.start < b.start; });
    session.start = std::min(session.start, period.start);
    session.end = std::max(session.end, period.end);
    return session;
}

QString RunningPeriodStatus(const RunningPeriod &period, const QDateTime &now)
{
    // Hours are not wrapped at 24 or padded: 3725 s shows as 1:02:05.
    const qint64 s = period.elapsedSeconds(now);
    QString text = QStringLiteral("Period %1:%2:%3  Teff %4 h")
                       .arg(s / 3600)
                       .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(s % 60, 2, 10, QLatin1Char('0'))
                       .arg(period.teff(now), 0, 'f', 3);
    if (period.breaks > 0)
        text += QStringLiteral("  %1 break%2").arg(period.breaks).arg(period.breaks == 1 ? "" : "s");
    if (period.onBreak())
        text += QStringLiteral(" (on a break since %1 UT)").arg(period.breakStart.toUTC().toString(QStringLiteral("HH:mm")));
    return text;
}
