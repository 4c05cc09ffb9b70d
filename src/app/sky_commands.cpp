/*
 * Opens the dialogs and plots that work on the observation store and takes back their results.
 * Settings, observations, fireballs and the choice of database run as modal dialogs; the sessions
 * window and the plots stay open beside the main window. The open session ties the parts together:
 * the sessions window and the period clock both report it to keepOpenSession(), which sets it in
 * the store and in the user's settings. restoreOpenSession() reads it back for the database then
 * in use.
 */
#include "app/sky_commands.h"

#include "app/fireball_dialog.h"
#include "app/magnitude_plot.h"
#include "app/observations_dialog.h"
#include "app/observer_settings_dialog.h"
#include "app/sessions_dialog.h"
#include "app/shared_database_dialog.h"
#include "app/zhr_profile_plot.h"
#include "common/errors.h"
#include "control/shared_database_setting.h"
#include "observations/imo_report.h"
#include "observations/schema.h"
#include "observations/sessions.h"
#include "observations/zhr.h"
#include "sky/solar.h"

#include <QSettings>

SkyCommands::SkyCommands(QWidget *window, ObservationStore &store, std::function<const QList<Shower> &()> showers,
                         QString localDatabase, std::function<QDateTime()> clock)
    : m_window(window), m_store(store), m_showers(std::move(showers)), m_localDatabase(std::move(localDatabase)),
      m_clock(store, std::move(clock))
{
    // A period started without an open session opens a new one.
    QObject::connect(&m_clock, &PeriodClock::sessionOpened, window, [this](qint64 session) { keepOpenSession(session); });
}

bool SkyCommands::observerSettings()
{
    ObserverSettingsDialog dialog(m_store.Settings(), m_window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_store.SaveSettings(dialog.settings());
    return true;
}

std::optional<QString> SkyCommands::sharedDatabase()
{
    // The sessions window shows the database in use: it closes first (asking about its edits).
    if (!closeSessionsWindow())
        return std::nullopt;
    SharedDatabaseDialog dialog(m_store.Target(), m_window);
    // Taken before the dialog runs, since a trial may open another database; it is both the target
    // to go back to and the one a choice is compared with.
    const DatabaseTarget previous = m_store.Target();
    DatabaseTarget chosen;
    QString problem;
    // A choice that cannot be opened is said in the dialog, which stays open; the database in use
    // stays in use.
    dialog.tryChoice = [&](const DatabaseTarget &target) -> QString {
        // After OK this still holds the target tried last, with the path that the dialog leaves
        // out. The path must be filled in before the comparison, which spares reopening the
        // database in use.
        chosen = target;
        if (!chosen.isPostgreSql())
            chosen.path = m_localDatabase;
        if (chosen == previous)
            return {};
        try {
            problem = m_store.Open(chosen);
            return {};
        } catch (const VellumError &e) {
            try {
                m_store.Open(previous);
            } catch (const VellumError &) {
            }
            return e.message();
        }
    };
    if (dialog.exec() != QDialog::Accepted || chosen == previous)
        return std::nullopt;
    KeepSharedDatabaseSetting(chosen);
    // Must follow the switch made in tryChoice: the name of the setting is built from the store's
    // target, so the new database gets its own open session and not the previous one's.
    restoreOpenSession();
    return problem;
}

void SkyCommands::requireSessions() const
{
    if (!m_store.IsOpen() || m_store.SchemaVersion() < ObservationSchemaVersion)
        throw VellumError(QStringLiteral("No database with observing sessions"));
}

void SkyCommands::observingSessions(std::optional<SkyPosition> chartCentre)
{
    if (!m_store.IsOpen())
        throw VellumError(QStringLiteral("No database connection"));
    if (m_store.SchemaVersion() < ObservationSchemaVersion)
        throw VellumError(QStringLiteral("The database has no session tables (it could not be brought up to date)"));
    // The guarded pointer becomes null when the closed dialog is deleted, so the next call builds
    // a new window with the settings and showers of that moment.
    if (m_sessions) {
        m_sessions->show();
        m_sessions->raise();
        m_sessions->activateWindow();
        return;
    }
    m_sessions = new SessionsDialog(m_store, m_clock, m_store.Settings(), chartCentre, m_showers(), m_store.OpenSession(),
                                    m_window);
    m_sessions->setAttribute(Qt::WA_DeleteOnClose);
    m_sessions->setModal(false);
    QObject::connect(m_sessions, &SessionsDialog::openSessionChanged, m_window, [this](qint64 session) {
        // The signal carries 0 for no session, which must become an empty optional, or 0 would be
        // kept as a session key.
        keepOpenSession(session ? std::optional(session) : std::nullopt);
    });
    m_sessions->show();
}

SessionsDialog *SkyCommands::sessionsWindow() const { return m_sessions.data(); }

// No window counts as closed. close() returns false when the dialog refuses the close event, and
// sharedDatabase() then gives up the change.
bool SkyCommands::closeSessionsWindow() { return !m_sessions || m_sessions->close(); }

void SkyCommands::keepOpenSession(std::optional<qint64> session)
{
    m_store.SetOpenSession(session);
    // The open session is kept for this database until it is closed in the sessions window.
    if (session)
        QSettings().setValue(openSessionSetting(), *session);
    else
        QSettings().remove(openSessionSetting());
}

bool SkyCommands::observations(QChar decimalSeparator)
{
    if (!m_store.IsOpen())
        throw VellumError(QStringLiteral("No database connection"));
    m_store.RequireWritable();
    ObservationsDialog dialog(m_store, m_store.Settings(), decimalSeparator, m_store.ShowerNames(), m_window);
    dialog.exec();
    return true; // a corrected shower name is offered next time
}

void SkyCommands::magnitudePlot()
{
    requireSessions();
    const QList<ObservingSession> sessions = m_store.Sessions();
    if (sessions.isEmpty())
        throw VellumError(QStringLiteral("There is no observing session yet (Sky, Observing Sessions ...)"));
    // Without an open session, the first in the store's list is plotted.
    const qint64 key = m_store.OpenSession().value_or(sessions.first().key);
    const ObservingSession session = m_store.ExistingSession(key);
    auto *plot = new MagnitudePlot(m_store.ReadSessionReport(session, m_store.Settings(), m_showers()), m_window);
    plot->setWindowFlag(Qt::Window);
    plot->show();
}

void SkyCommands::zhrProfile()
{
    requireSessions();
    // A year's profile: the periods within half a year of the shower's maximum in that year.
    auto source = [this](const Shower &shower, int year) {
        const ObserverSettings settings = m_store.Settings();
        // The window spans 182 + 183 = 365 days: a maximum on 12 August 2024 takes in 12 February
        // 2024 to 11 February 2025. Counting from the maximum, not from 1 January, keeps a shower
        // active across New Year in one piece.
        const QDateTime maximum = SolarLongitudeReached(shower.lambdaMax, year);
        return ZhrProfile(m_store.ZhrSamples(shower, m_showers(), settings, settings.zhr, maximum.addDays(-182),
                                             maximum.addDays(183)),
                          shower.beginLambda, shower.endLambda, settings.zhr.binDeg);
    };
    auto *plot = new ZhrProfilePlot(m_showers(), source, QDate::currentDate().year(), m_window);
    plot->setWindowFlag(Qt::Window);
    plot->show();
}

void SkyCommands::fireballTrajectory()
{
    requireSessions();
    FireballDialog dialog(m_store, m_showers(), m_window);
    dialog.exec();
}

void SkyCommands::restoreOpenSession()
{
    const QVariant open = QSettings().value(openSessionSetting());
    // A missing key gives an invalid QVariant, which toLongLong() would turn into 0; it is passed
    // on as no session instead.
    m_store.SetOpenSession(open.isValid() ? std::optional<qint64>(open.toLongLong()) : std::nullopt);
    m_clock.reload();
}

// The URL alphabet of Base64 writes "_" where the plain one has "/", which QSettings would take as
// a group separator.
QString SkyCommands::openSessionSetting() const
{
    // One open session per database (a settings key cannot hold a path's slashes).
    return QStringLiteral("sessions/open/")
           + QString::fromLatin1(m_store.Target().text().toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}
