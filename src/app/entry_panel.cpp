/*
 * Carries values between the entry form's widgets and the observation code. The class keeps no
 * values of its own: the widgets are its only state, and the form must outlive it. Texts are read
 * out as typed, and only typedTime() parses them.
 */
#include "app/entry_panel.h"

#include "calendar/persian_date.h"
#include "control/trail_marker.h"
#include "regional/text_forms.h"
#include "ui_form1.h"

// Nothing is checked here, so an empty or malformed field is passed on as it stands. The Solar
// Hijri text is read from its label, which must have been brought up to date by showPersianDate().
EntryFields EntryPanel::fields() const
{
    EntryFields f;
    f.seqNo = m_ui.Edit_OBNO->text();
    f.magnitude = m_ui.EditOBMAG->text();
    f.trail = m_ui.EditOBTAIL->text();
    f.hour = m_ui.EditOBHOUR->text();
    f.minute = m_ui.EditOBMIN->text();
    f.second = m_ui.EditOBSEC->text();
    f.colour = m_ui.cbb_color->currentText();
    f.showerName = m_ui.cbb1->currentText();
    f.date = m_ui.MonthCalendar1->selectedDate();
    f.persianDate = m_ui.Label_PersianDate->text();
    f.comment = m_ui.Memo1->toPlainText();
    return f;
}

void EntryPanel::open(qint32 lastSeqNo)
{
    m_ui.grp1->move(785, 10);
    m_ui.grp1->show();
    // The panel's width follows the calendar, whose size depends on font and style.
    m_ui.grp1->resize(m_ui.MonthCalendar1->width() + 15, m_ui.grp1->height());
    // The shower name, date and time fields are not reset, so they carry over from the meteor
    // before.
    m_ui.Memo1->setPlainText(QString());
    m_ui.EditOBMAG->setText(QStringLiteral("0"));
    m_ui.EditOBTAIL->setText(QStringLiteral("0"));
    m_ui.cbb_color->setCurrentIndex(0);
    m_ui.Edit_OBNO->setText(ProposedSeqNo(lastSeqNo));
    // The magnitude is what is typed first; the proposed number stays (Shift+Tab reaches it).
    m_ui.EditOBMAG->setFocus();
    m_ui.EditOBMAG->selectAll();
}

void EntryPanel::stamp(const QDateTime &local)
{
    // The date too: a meteor after midnight belongs to the new day (the Solar Hijri label follows).
    m_ui.MonthCalendar1->setSelectedDate(local.date());
    const QTime now = local.time();
    // Pads to two digits: 7 becomes 07.
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    m_ui.EditOBHOUR->setText(two(now.hour()));
    m_ui.EditOBMIN->setText(two(now.minute()));
    m_ui.EditOBSEC->setText(two(now.second()));
}

std::optional<QTime> EntryPanel::typedTime() const
{
    const std::optional<qint32> h = ParseIntegerText(m_ui.EditOBHOUR->text()), m = ParseIntegerText(m_ui.EditOBMIN->text()),
                                s = ParseIntegerText(m_ui.EditOBSEC->text());
    // Three numbers alone are not enough: 23, 59, 60 gives no time, since QTime has no leap
    // second.
    if (!h || !m || !s || !QTime::isValid(*h, *m, *s))
        return std::nullopt;
    return QTime(*h, *m, *s);
}

void EntryPanel::showPersianDate()
{
    const QDate d = m_ui.MonthCalendar1->selectedDate();
    m_ui.Label_PersianDate->setText(PersianDateText(d.year(), d.month(), d.day()));
    m_ui.Label_PersianDate->adjustSize();
}

void EntryPanel::offerShowerNames(const QStringList &names)
{
    QComboBox *box = m_ui.cbb1;
    // Clearing the box also empties its edit field, and adding names to an empty box selects the
    // first one. The text is therefore saved first and put back last.
    const QString text = box->currentText();
    box->clear();
    box->addItems(names);
    box->setEditText(text);
}
