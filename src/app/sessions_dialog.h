#pragma once

#include "observations/imo_report.h"

#include <QDialog>
#include <QPointer>

class MagnitudePlot;
class ObservationStore;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Makes and edits observing sessions and their periods, shows their counts per shower, writes
// their report for the IMO and opens the magnitude plot.
class SessionsDialog : public QDialog {
    Q_OBJECT
public:
    SessionsDialog(ObservationStore &store, const ObserverSettings &settings, std::optional<SkyPosition> chartCentre,
                   QList<Shower> showers, std::optional<qint64> openSession, QWidget *parent);

    // The session new observations belong to when the dialog closes; none unless asked.
    std::optional<qint64> openSession() const { return m_open; }
    qint64 currentKey() const { return m_session.key; }

    // The buttons' work: each reports in `message` what it did or what went wrong.
    bool save();
    void exportForImo();
    void showPlot();
    void addPeriod();
    void removePeriod();  // asks first
    int takeNightsMeteors(); // the observations within the session's hours join it
    // Periods by the clock: a new period starts now; a break pauses it (again: resumes); the end
    // closes it with Teff its length less its breaks.
    void startPeriod();
    void toggleBreak();
    void endPeriod();
    SessionReport report() const;

    QComboBox *sessions;
    QDateTimeEdit *start, *end;
    QLineEdit *observerName, *imoCode, *city, *country;
    QCheckBox *siteKnown, *fieldKnown, *belongs;
    QDoubleSpinBox *latitude, *longitude, *elevation, *fieldRa, *fieldDec;
    QTableWidget *periods; // start, end (UT), Teff (h), Lm, F (or "20%" obscured), field RA, Dec (empty: the session's)
    QListWidget *watched;  // the showers watched, ticked
    QPushButton *saveButton, *exportButton, *plotButton, *addButton, *removeButton, *takeButton, *startButton,
        *breakButton, *endButton;
    QPlainTextEdit *counts;
    QLabel *message;
    // Asks for the folder of the IMO files; a folder dialog unless replaced.
    std::function<QString()> chooseFolder;
    // Asks before a period is removed; a message box whose default is Cancel unless replaced.
    std::function<bool(const QString &question)> confirm;
    // UT now; the clock unless replaced.
    std::function<QDateTime()> now;
    QPointer<MagnitudePlot> plot;

private:
    void load(qint64 key);
    void fillSessions(qint64 select);
    void showCounts();
    void fillWatched(const ObservingSession &session);
    ObservingSession fromFields() const; // throws VellumError naming a bad period cell

    ObservationStore &m_store;
    ObserverSettings m_settings;
    std::optional<SkyPosition> m_centre;
    int m_runningRow = -1;       // the period started by the clock and not yet ended
    QDateTime m_breakStart;      // while on a break
    qint64 m_breakSeconds = 0;   // of the running period
    bool m_watchedTouched = false;
    QList<Shower> m_showers;
    std::optional<qint64> m_open;
    ObservingSession m_session;
    std::optional<SessionReport> m_report; // the counts shown, as last read
};
