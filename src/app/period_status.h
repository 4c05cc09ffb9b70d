#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class PeriodClock;
class QLabel;
class QStatusBar;

// The main window's own status panel, between the message and the author's name: the period clock
// while a period runs (elapsed time, Teff so far, breaks) and for a while after a clock command
// has said something, and the chart view's zoom when it is not 100 %. With nothing to show the bar
// keeps its two panels as they are.
class PeriodStatus : public QObject {
    Q_OBJECT
public:
    PeriodStatus(QStatusBar *bar, QLabel *messagePanel, PeriodClock &clock);

    // The clock's commands from the main window; what they say, or why they could not, is shown
    // on the panel.
    void start();
    void toggleBreak();
    void end();
    QString text() const;
    bool shown() const;
    // The chart view's zoom, percent.
    void showZoom(int percent);
    // The message panel's width without the clock (the window grew or shrank).
    void setMessageWidth(int width);

private:
    void run(QString (PeriodClock::*command)());
    void update();

    QStatusBar *m_bar;
    QLabel *m_message;
    QLabel *m_panel;
    PeriodClock &m_clock;
    QString m_said;
    QDeadlineTimer m_sayUntil;
    int m_messageWidth;
    int m_zoom = 100;
};
