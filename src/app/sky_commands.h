#pragma once

#include "control/period_clock.h"
#include "observations/observation_store.h"
#include "sky/showers.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class SessionsDialog;

// The Sky menu's database commands: the dialogs and plots over the observation store, opened
// over the window. Each raises VellumError for the window's exception log.
class SkyCommands {
public:
    // `showers` gives the shower table in use; `localDatabase` is the data folder's file.
    SkyCommands(QWidget *window, ObservationStore &store, std::function<const QList<Shower> &()> showers,
                QString localDatabase, std::function<QDateTime()> clock);

    // Each returns true when it changed what the window shows from the store (settings, the
    // database itself, stored shower names).
    bool observerSettings();
    // When another database was chosen and opened: what the window should report about it ("" for
    // nothing); none when the database in use stays.
    std::optional<QString> sharedDatabase();
    // Opens the sessions window beside the main window, or brings it forward.
    void observingSessions(std::optional<SkyPosition> chartCentre);
    SessionsDialog *sessionsWindow() const;
    // The sessions window closed, asking about its unsaved edits; false when they stay.
    bool closeSessionsWindow();
    bool observations(QChar decimalSeparator);
    void magnitudePlot();
    void zhrProfile();
    void fireballTrajectory();

    // The open observing session kept for the store's database, and its running period, taken up
    // again.
    void restoreOpenSession();
    PeriodClock &clock() { return m_clock; }

private:
    // The user's setting that keeps the database's open observing session.
    QString openSessionSetting() const;
    void keepOpenSession(std::optional<qint64> session);
    void requireSessions() const;

    QWidget *m_window;
    ObservationStore &m_store;
    std::function<const QList<Shower> &()> m_showers;
    QString m_localDatabase;
    PeriodClock m_clock;
    QPointer<SessionsDialog> m_sessions;
};
