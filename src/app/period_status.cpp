/*
 * Joins a command's message, the clock's status and the zoom into one text and shows it in a panel
 * cut from the right end of the message panel. The clock's signals, the commands, the zoom and a
 * resize all end in update(), which rebuilds text and geometry from the members.
 */
#include "app/period_status.h"

#include "common/errors.h"
#include "control/period_clock.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {
// The clock's panel is as wide as its text, within these bounds; the message panel keeps the rest.
constexpr int LeastWidth = 260, MostWidth = 600;
constexpr int SayMilliseconds = 20000;
} // namespace

PeriodStatus::PeriodStatus(QStatusBar *bar, QLabel *messagePanel, PeriodClock &clock)
    : QObject(bar), m_bar(bar), m_message(messagePanel), m_clock(clock), m_messageWidth(messagePanel->width())
{
    m_panel = new QLabel(bar);
    m_panel->setObjectName(QStringLiteral("stat1Period"));
    m_panel->setFrameShape(QFrame::Panel);
    m_panel->setFrameShadow(QFrame::Sunken);
    m_panel->setIndent(2);
    m_panel->hide();
    connect(&m_clock, &PeriodClock::changed, this, &PeriodStatus::update);
    connect(&m_clock, &PeriodClock::ticked, this, &PeriodStatus::update);
    update();
}

// Runs one clock command and keeps its answer, or the error's message, for update() to show until
// the deadline.
void PeriodStatus::run(QString (PeriodClock::*command)())
{
    try {
        m_said = (m_clock.*command)();
    } catch (const VellumError &e) {
        m_said = e.message();
    }
    m_sayUntil.setRemainingTime(SayMilliseconds);
    // Aimed just past the deadline, because update() drops the message only once that has expired.
    // A newer command moves the deadline on, so an older timer leaves the newer message standing.
    QTimer::singleShot(SayMilliseconds + 100, this, &PeriodStatus::update);
    update();
}

void PeriodStatus::start() { run(&PeriodClock::start); }
void PeriodStatus::toggleBreak() { run(&PeriodClock::toggleBreak); }
void PeriodStatus::end() { run(&PeriodClock::end); }

void PeriodStatus::showZoom(int percent)
{
    m_zoom = percent;
    update();
}

void PeriodStatus::setMessageWidth(int width)
{
    m_messageWidth = width;
    update();
}

QString PeriodStatus::text() const { return m_panel->text(); }
bool PeriodStatus::shown() const { return m_panel->isVisibleTo(m_bar); }

void PeriodStatus::update()
{
    const bool saying = !m_said.isEmpty() && !m_sayUntil.hasExpired();
    if (!saying)
        m_said.clear();
    const QString running = m_clock.status();
    QStringList parts;
    for (const QString &part : {saying ? m_said : QString(), running,
                                m_zoom != 100 ? QStringLiteral("Zoom %1 %").arg(m_zoom) : QString()})
        if (!part.isEmpty())
            parts << part;
    const QString text = parts.join(QStringLiteral(" \u00B7 "));
    m_panel->setText(text);
    m_panel->setToolTip(text);
    const bool show = !text.isEmpty();
    // A text 300 pixels wide gives 316, one of 200 gives 260 and one of 700 gives 600. With a full
    // message width of 900 and a panel of 316, the message shrinks to 584 and this panel starts
    // there. m_messageWidth keeps the full width, so repeated updates don't shrink it further.
    const int width = std::clamp(m_panel->fontMetrics().horizontalAdvance(text) + 16, LeastWidth, MostWidth);
    // The message panel gives the clock room while it shows.
    m_message->resize(show ? m_messageWidth - width : m_messageWidth, m_message->height());
    m_panel->setGeometry(m_messageWidth - width, 0, width, m_bar->height());
    m_panel->setVisible(show);
}
