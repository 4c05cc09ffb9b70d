#pragma once

#include "observations/imo_report.h"

#include <QDialog>
#include <QPointer>

class MagnitudePlot;
class ObservationStore;
class PeriodClock;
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
// their report for the IMO and opens the magnitude plot. A window beside the main one: meteors are
// logged while it is open, and the period clock is the main window's.
class SessionsDialog : public QDialog {
    Q_OBJECT
public:
    SessionsDialog(ObservationStore &store, PeriodClock &clock, const ObserverSettings &settings,
                   std::optional<SkyPosition> chartCentre, QList<Shower> showers, std::optional<qint64> openSession,
                   QWidget *parent);

    // The session new observations belong to; none unless asked.
    std::optional<qint64> openSession() const { return m_open; }
    // Edits not saved yet.
    bool hasUnsavedEdits() const { return m_dirty; }
    qint64 currentKey() const { return m_session.key; }

    // The buttons' work: each reports in `message` what it did or what went wrong.
    bool save();
    void exportForImo();
    void showPlot();
    void addPeriod();
    void removePeriod();  // asks first
    int takeNightsMeteors(); // the observations within the session's hours join it
    // Periods by the clock (the main window's): a new period starts now; a break pauses it (again:
    // resumes); the end adds it to its session with Teff its length less its breaks.
    void startPeriod();
    void toggleBreak();
    void endPeriod();
    SessionReport report() const;

    // Closing, or showing another session, with unsaved edits asks first: Save, Discard or
    // Cancel; false when the edits stay (cancelled, or a save failed).
    bool settleUnsavedEdits();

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
    QPointer<MagnitudePlot> plot;

signals:
    // The observer ticked or cleared "New observations belong to this session" (0: none).
    void openSessionChanged(qint64 session);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void showClock();
    void periodEnded(qint64 session, const ObservingPeriod &period);
    void edited();
    void addPeriodRow(const ObservingPeriod &period);
    void load(qint64 key);
    void fillSessions(qint64 select);
    void showCounts();
    void fillWatched(const ObservingSession &session);
    ObservingSession fromFields() const; // throws VellumError naming a bad period cell

    ObservationStore &m_store;
    ObserverSettings m_settings;
    std::optional<SkyPosition> m_centre;
    PeriodClock &m_clock;
    bool m_watchedTouched = false;
    bool m_dirty = false;   // edits since the session was loaded or saved
    bool m_loading = false; // the fields are being filled, not edited
    QList<Shower> m_showers;
    std::optional<qint64> m_open;
    ObservingSession m_session;
    std::optional<SessionReport> m_report; // the counts shown, as last read
};
