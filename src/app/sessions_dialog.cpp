/*
 * Edits one observing session at a time: m_session holds it as last loaded or saved, the widgets
 * hold what the observer has typed since. load() copies the session into the widgets, fromFields()
 * reads them back, and save() stores the result and refreshes the counts. Export, the plot and
 * taking meteors save first, because they work from m_session. Code that fills widgets sets
 * m_loading, so that only the observer's changes set m_dirty, which settleUnsavedEdits() checks
 * before a session is left. The period clock reports through signals, and m_open is the key of the
 * session new observations join.
 */
#include "app/sessions_dialog.h"

#include "app/question.h"
#include "observations/observation_store.h"

#include "observations/period_rules.h"
#include "observations/zhr.h"

#include "app/magnitude_plot.h"
#include "common/errors.h"
#include "control/period_clock.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QCloseEvent>
#include <QKeySequence>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLocale>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr const char *UtFormat = "yyyy-MM-dd HH:mm:ss"; // seconds kept, as stored

// The field works in UTC, so the digits shown and typed are UT whatever the computer's time zone
// is.
QDateTimeEdit *utEdit(QWidget *parent)
{
    auto *edit = new QDateTimeEdit(parent);
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QLatin1String(UtFormat));
    return edit;
}

// The box rounds a value to `decimals` and holds it within low to high, so fromFields() reads back
// the rounded, bounded number and not the one that was set.
QDoubleSpinBox *numberBox(QWidget *parent, double low, double high, int decimals, const QString &suffix)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

// A stored number as the shortest text that reads back to it: saving the table again changes nothing.
QString storedText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

} // namespace

// Builds the widgets, then connects them, and only then fills the list and loads a session, since
// load() relies on the handlers connected here. The clock is a QObject used by reference, so it
// has to outlive the dialog.
SessionsDialog::SessionsDialog(ObservationStore &store, PeriodClock &clock, const ObserverSettings &settings,
                               std::optional<SkyPosition> chartCentre, QList<Shower> showers,
                               std::optional<qint64> openSession, QWidget *parent)
    : QDialog(parent), m_store(store), m_settings(settings), m_centre(chartCentre), m_clock(clock),
      m_showers(std::move(showers)), m_open(openSession)
{
    setObjectName(QStringLiteral("SessionsDialog"));
    setWindowTitle(QStringLiteral("Observing Sessions"));
    sessions = new QComboBox(this);
    start = utEdit(this);
    end = utEdit(this);
    observerName = new QLineEdit(this);
    imoCode = new QLineEdit(this);
    city = new QLineEdit(this);
    country = new QLineEdit(this);
    siteKnown = new QCheckBox(QStringLiteral("Site"), this);
    latitude = numberBox(this, -90, 90, 4, QStringLiteral("\u00B0 N"));
    longitude = numberBox(this, -180, 180, 4, QStringLiteral("\u00B0 E"));
    elevation = numberBox(this, -500, 9000, 0, QStringLiteral(" m"));
    fieldKnown = new QCheckBox(QStringLiteral("Field centre"), this);
    fieldRa = numberBox(this, 0, 360, 2, QStringLiteral("\u00B0 RA"));
    fieldDec = numberBox(this, -90, 90, 2, QStringLiteral("\u00B0 Dec"));
    belongs = new QCheckBox(QStringLiteral("New observations belong to this session"), this);
    // The column order is a contract: addPeriodRow(), addPeriod() and fromFields() address the
    // cells by index, 0 to 6. A column inserted or moved here has to be followed there.
    periods = new QTableWidget(0, 7, this);
    periods->setHorizontalHeaderLabels({QStringLiteral("Start (UT)"), QStringLiteral("End (UT)"), QStringLiteral("Teff (h)"),
                                        QStringLiteral("Lm"), QStringLiteral("F or obscured %"), QStringLiteral("Field RA"),
                                        QStringLiteral("Field Dec")});
    periods->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    addButton = new QPushButton(QStringLiteral("Add Period"), this);
    removeButton = new QPushButton(QStringLiteral("Remove Period"), this);
    saveButton = new QPushButton(QStringLiteral("Save"), this);
    exportButton = new QPushButton(QStringLiteral("Export for the IMO ..."), this);
    plotButton = new QPushButton(QStringLiteral("Magnitude Plot ..."), this);
    takeButton = new QPushButton(QStringLiteral("Take This Night's Meteors"), this);
    startButton = new QPushButton(QStringLiteral("Start Period"), this);
    breakButton = new QPushButton(QStringLiteral("Break"), this);
    endButton = new QPushButton(QStringLiteral("End Period"), this);
    // The main window's keys for the clock work here too.
    startButton->setShortcut(QKeySequence(Qt::Key_F6));
    breakButton->setShortcut(QKeySequence(Qt::Key_F7));
    endButton->setShortcut(QKeySequence(Qt::Key_F8));
    watched = new QListWidget(this);
    watched->setObjectName(QStringLiteral("watched"));
    watched->setMaximumHeight(90);
    counts = new QPlainTextEdit(this);
    counts->setReadOnly(true);
    counts->setMinimumHeight(90);
    counts->setMaximumHeight(150);
    message = new QLabel(this);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Session"), sessions);
    auto *times = new QHBoxLayout;
    times->addWidget(start);
    times->addWidget(new QLabel(QStringLiteral("to"), this));
    times->addWidget(end);
    form->addRow(QStringLiteral("UT"), times);
    auto *who = new QHBoxLayout;
    who->addWidget(observerName, 2);
    who->addWidget(imoCode, 1);
    form->addRow(QStringLiteral("Observer, IMO code"), who);
    auto *site = new QHBoxLayout;
    site->addWidget(siteKnown);
    site->addWidget(latitude);
    site->addWidget(longitude);
    site->addWidget(elevation);
    form->addRow(site);
    auto *place = new QHBoxLayout;
    place->addWidget(city);
    place->addWidget(country);
    form->addRow(QStringLiteral("Town, country"), place);
    auto *field = new QHBoxLayout;
    field->addWidget(fieldKnown);
    field->addWidget(fieldRa);
    field->addWidget(fieldDec);
    form->addRow(field);
    form->addRow(belongs);
    form->addRow(QStringLiteral("Showers watched"), watched);
    auto *periodButtons = new QHBoxLayout;
    periodButtons->addWidget(addButton);
    periodButtons->addWidget(removeButton);
    periodButtons->addStretch();
    periodButtons->addWidget(startButton);
    periodButtons->addWidget(breakButton);
    periodButtons->addWidget(endButton);
    periodButtons->addWidget(takeButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(exportButton);
    buttons->addWidget(plotButton);
    buttons->addStretch();
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(periods, 1);
    layout->addLayout(periodButtons);
    layout->addWidget(counts);
    layout->addWidget(message);
    layout->addLayout(buttons);
    periods->setMinimumHeight(130);
    resize(760, 700);

    // exportForImo() calls this; a cancelled folder dialog gives an empty string, which ends the
    // export without writing.
    chooseFolder = [this] { return QFileDialog::getExistingDirectory(this, QStringLiteral("Folder for the IMO files")); };
    // Goes through close() and so through closeEvent(), where unsaved edits are asked about.
    connect(close, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportForImo(); });
    connect(plotButton, &QPushButton::clicked, this, [this] { showPlot(); });
    connect(addButton, &QPushButton::clicked, this, [this] { addPeriod(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { removePeriod(); });
    connect(takeButton, &QPushButton::clicked, this, [this] { takeNightsMeteors(); });
    connect(startButton, &QPushButton::clicked, this, [this] { startPeriod(); });
    connect(breakButton, &QPushButton::clicked, this, [this] { toggleBreak(); });
    connect(endButton, &QPushButton::clicked, this, [this] { endPeriod(); });
    // Fires only for ticks the observer changes, because fillWatched() blocks the list's signals.
    // From then on fromFields() stores the ticks, and new hours no longer refill the list.
    connect(watched, &QListWidget::itemChanged, this, [this] {
        m_watchedTouched = true;
        edited();
    });
    // Edits the observer makes; Close asks before they are lost.
    for (QLineEdit *line : {observerName, imoCode, city, country})
        connect(line, &QLineEdit::textEdited, this, &SessionsDialog::edited);
    // Unlike textEdited above, the signals connected from here on also fire when code sets a
    // value; edited() ignores them while m_loading is set.
    for (QDoubleSpinBox *box : {latitude, longitude, elevation, fieldRa, fieldDec})
        connect(box, &QDoubleSpinBox::valueChanged, this, &SessionsDialog::edited);
    for (QCheckBox *box : {siteKnown, fieldKnown})
        connect(box, &QCheckBox::toggled, this, &SessionsDialog::edited);
    for (QDateTimeEdit *edit : {start, end})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, &SessionsDialog::edited);
    connect(periods, &QTableWidget::itemChanged, this, &SessionsDialog::edited);
    connect(&m_clock, &PeriodClock::changed, this, &SessionsDialog::showClock);
    connect(&m_clock, &PeriodClock::periodEnded, this, &SessionsDialog::periodEnded);
    // Another part of the program may open a session through the clock. The list is refilled with
    // the present selection kept, and the opened session is loaded only over an untouched new one,
    // so that nothing typed is lost.
    connect(&m_clock, &PeriodClock::sessionOpened, this, [this](qint64 key) {
        m_open = key;
        fillSessions(m_session.key);
        if (!m_dirty && m_session.key == 0)
            load(key);
    });
    // Until the observer ticks them, the showers watched follow the session's hours.
    for (QDateTimeEdit *edit : {start, end})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (m_watchedTouched)
                return;
            // Only the hours come from the fields. If the session has a stored choice of showers,
            // fillWatched() still ticks by that choice and merely lists the showers active in the
            // new hours beside it.
            ObservingSession s = m_session;
            s.start = start->dateTime().toUTC();
            s.end = end->dateTime().toUTC();
            fillWatched(s);
        });
    confirm = [this](const QString &question) { return AskYesOrCancel(this, windowTitle(), question); };
    connect(belongs, &QCheckBox::toggled, this, [this](bool on) {
        // Key 0 means not stored yet, and such a session cannot be the open one, so it is saved
        // first. If that fails, unticking the box runs this handler again with `on` false, which
        // leaves m_open alone and emits it unchanged.
        if (on && m_session.key == 0 && !save()) {
            belongs->setChecked(false);
            return;
        }
        // Unticking clears m_open only if it names this session; another session that is open
        // stays open. The signal carries 0 for none.
        if (on)
            m_open = m_session.key;
        else if (m_open == m_session.key)
            m_open.reset();
        emit openSessionChanged(m_open.value_or(0));
    });
    // `activated` comes only from the observer's choice, not from setCurrentIndex(), so the calls
    // that move the selection in code do not start a load.
    connect(sessions, &QComboBox::activated, this, [this] {
        // Read before settleUnsavedEdits(), because a save there refills the list and moves its
        // selection back to the session saved.
        const qint64 chosen = sessions->currentData().toLongLong();
        if (chosen == m_session.key)
            return;
        if (!settleUnsavedEdits()) {
            // The edits were kept or could not be saved, so the list returns to the session still
            // in the fields. findData() gives -1 for a key not listed, and max() turns that into
            // entry 0, the new session.
            sessions->setCurrentIndex(std::max(0, sessions->findData(m_session.key)));
            return;
        }
        load(chosen);
    });
    for (QCheckBox *box : {siteKnown, fieldKnown})
        connect(box, &QCheckBox::toggled, this, [this] {
            for (QWidget *w : {static_cast<QWidget *>(latitude), static_cast<QWidget *>(longitude),
                               static_cast<QWidget *>(elevation)})
                w->setEnabled(siteKnown->isChecked());
            fieldRa->setEnabled(fieldKnown->isChecked());
            fieldDec->setEnabled(fieldKnown->isChecked());
        });

    fillSessions(m_open.value_or(0));
    // Needs the list filled. Without an open session the first stored one, entry 1, is loaded;
    // when entry 0 stands alone the count is 1 and key 0 starts a new session.
    load(m_open.value_or(sessions->count() > 1 ? sessions->itemData(1).toLongLong() : 0));
}

// Rebuilds the list with each entry's session key as its data, 0 for the new session. That entry
// is added before the store is read, so the list is not empty even when reading fails, and a key
// not found selects it.
void SessionsDialog::fillSessions(qint64 select)
{
    sessions->clear();
    sessions->addItem(QStringLiteral("(a new session)"), qint64(0));
    try {
        // The end is shown without its date: mid(11) drops the eleven characters that "yyyy-MM-dd
        // " takes up.
        for (const ObservingSession &s : m_store.Sessions())
            sessions->addItem(QStringLiteral("%1  %2 to %3 UT").arg(s.imoCode.isEmpty() ? s.observerName : s.imoCode,
                                                                   UtText(s.start), UtText(s.end.toUTC()).mid(11)),
                              s.key);
    } catch (const VellumError &e) {
        message->setText(e.message());
    }
    sessions->setCurrentIndex(std::max(0, sessions->findData(select)));
}

void SessionsDialog::load(qint64 key)
{
    m_loading = true;
    // Runs however the function is left, an exception included; otherwise a stuck m_loading would
    // make edited() ignore every later change.
    const auto loaded = qScopeGuard([this] {
        m_loading = false;
        m_dirty = false;
    });
    // Stays empty for key 0 and when the store throws; both cases go on as a new session, the
    // second with the error in the message line.
    std::optional<ObservingSession> stored;
    if (key != 0) {
        try {
            stored = m_store.Session(key);
        } catch (const VellumError &e) {
            message->setText(e.message());
        }
    }
    if (!stored) {
        // A new session: tonight's next hour, the observer's site, the chart's centre.
        QDateTime now = m_clock.now();
        // Cuts the time down to the whole hour: at 21:40 the new session runs from 21:00 to 22:00.
        now.setTime(QTime(now.time().hour(), 0));
        stored = NewSession(m_settings, now, now.addSecs(3600));
        if (m_centre) {
            stored->fieldRa = m_centre->ra;
            stored->fieldDec = m_centre->dec;
        }
    }
    // Set before the fields, because setting the dates runs the handler that copies m_session to
    // refill the showers.
    m_session = *stored;
    sessions->setCurrentIndex(std::max(0, sessions->findData(m_session.key)));
    start->setDateTime(m_session.start);
    end->setDateTime(m_session.end);
    observerName->setText(m_session.observerName);
    imoCode->setText(m_session.imoCode);
    city->setText(m_session.city);
    country->setText(m_session.country);
    siteKnown->setChecked(m_session.site.has_value());
    const Site site = m_session.site.value_or(Site{});
    latitude->setValue(site.latitude);
    // The box takes -180 to 180, so an east longitude counted to 360 is wrapped: 350 becomes -10.
    // Unwrapped, the box would hold it at 180.
    longitude->setValue(site.longitude > 180 ? site.longitude - 360 : site.longitude);
    elevation->setValue(site.elevation);
    fieldKnown->setChecked(m_session.fieldRa.has_value());
    fieldRa->setValue(m_session.fieldRa.value_or(0));
    fieldDec->setValue(m_session.fieldDec.value_or(0));
    {
        // Without the blocker, a change of this tick would run the toggled handler, which alters
        // m_open and announces it, though the observer has only looked at another session.
        const QSignalBlocker quiet(belongs);
        belongs->setChecked(m_session.key != 0 && m_open == m_session.key);
    }
    periods->setRowCount(0);
    for (const ObservingPeriod &p : m_session.periods)
        addPeriodRow(p);
    // Comes after the dates, whose handler may have refilled the list for a half-set pair of
    // hours, and clears m_watchedTouched left from the session before.
    fillWatched(m_session);
    showCounts();
    showClock();
}

// Appends the period as a row of text; a period without a field centre gets empty cells. Setting
// the items emits itemChanged, so callers set m_loading first to keep the row from counting as an
// edit.
void SessionsDialog::addPeriodRow(const ObservingPeriod &p)
{
    const int row = periods->rowCount();
    periods->insertRow(row);
    const QStringList cells{p.start.toString(QLatin1String(UtFormat)), p.end.toString(QLatin1String(UtFormat)),
                            storedText(p.teff), storedText(p.lm), storedText(p.f),
                            p.fieldRa ? storedText(*p.fieldRa) : QString(), p.fieldDec ? storedText(*p.fieldDec) : QString()};
    for (int c = 0; c < cells.size(); ++c)
        periods->setItem(row, c, new QTableWidgetItem(cells[c]));
}

void SessionsDialog::edited()
{
    if (!m_loading)
        m_dirty = true;
}

// The clock's buttons as the running period stands.
void SessionsDialog::showClock()
{
    const std::optional<RunningPeriod> &running = m_clock.running();
    // A disabled button does not answer its shortcut either, so F6 here cannot start a second
    // period while one runs.
    startButton->setEnabled(!running);
    breakButton->setEnabled(running.has_value());
    endButton->setEnabled(running.has_value());
    breakButton->setText(running && running->onBreak() ? QStringLiteral("Resume") : QStringLiteral("Break"));
}

// A period the clock ended joins the table of its session (edits not saved stay as they are).
void SessionsDialog::periodEnded(qint64 session, const ObservingPeriod &period)
{
    // The period belongs to a session not on show, so only the list is refreshed, as that
    // session's hours may read differently now.
    if (session != m_session.key) {
        fillSessions(m_session.key);
        return;
    }
    // Added to m_session as well as to the table, since showCounts() below reports on m_session
    // and not on the rows.
    m_session.periods.append(period);
    const bool dirty = m_dirty;
    m_loading = true;
    addPeriodRow(period);
    // The hours shown are only ever widened: with 21:00 to 22:00 on show, a period ending at 22:20
    // moves the end to 22:20, and one inside the hours moves nothing.
    if (period.start < start->dateTime())
        start->setDateTime(period.start);
    if (period.end > end->dateTime())
        end->setDateTime(period.end);
    m_loading = false;
    m_dirty = dirty;
    // Column 3 is Lm, so the cursor waits at the new period's limiting magnitude.
    periods->setCurrentCell(periods->rowCount() - 1, 3);
    showCounts();
}

// The showers of the session's nights, ticked as the session keeps them (else by default: active
// and above the horizon at some time of it).
void SessionsDialog::fillWatched(const ObservingSession &session)
{
    // Blocks itemChanged while the ticks are set; its handler would take them for the observer's
    // own and mark the session edited.
    const QSignalBlocker quiet(watched);
    watched->clear();
    m_watchedTouched = false;
    const ShowerAssociator associator(m_showers, session.site ? session.site : m_settings.site);
    ObservingSession at = session;
    at.site = at.site ? at.site : m_settings.site;
    // A stored choice wins even when it is empty, which means that nothing is ticked; only a
    // session without one gets the defaults.
    const QStringList ticked = session.watched ? *session.watched : DefaultWatchedShowers(at, associator);
    for (const Shower &shower : m_showers) {
        bool active = ticked.contains(shower.code);
        // Lists a shower if it is ticked or active at one of the hourly samples from the start:
        // 21:30 to 23:45 is tested at 21:30, 22:30 and 23:30. With an end before the start there
        // are no samples, and only ticked showers appear.
        for (QDateTime t = session.start; !active && t.isValid() && t <= session.end; t = t.addSecs(3600))
            active = shower.activeAt(associator.solarLongitude(t));
        if (!active)
            continue;
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(shower.code, shower.name), watched);
        item->setData(Qt::UserRole, shower.code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(shower.code) ? Qt::Checked : Qt::Unchecked);
    }
}

// Takes the current row out of the table once the observer confirms. The stored session keeps the
// period until save(). No current row gives -1 and nothing happens.
void SessionsDialog::removePeriod()
{
    const int row = periods->currentRow();
    if (row < 0)
        return;
    const QString start = periods->item(row, 0) ? periods->item(row, 0)->text() : QString();
    if (!confirm(QStringLiteral("Remove period %1 (from %2 UT)?").arg(row + 1).arg(start)))
        return;
    periods->removeRow(row);
    edited();
}

int SessionsDialog::takeNightsMeteors()
{
    // Saving brings the hours typed into m_session and gives a new session its place in the store
    // before meteors are assigned to it. A return of 0 can mean a failure as well as no meteors;
    // the message tells which.
    if (!save())
        return 0;
    try {
        const int n = m_store.AssignObservations(m_session.key, m_session.start, m_session.end, m_settings);
        message->setText(QStringLiteral("Took %1 meteor(s) logged within the session's hours.").arg(n));
        showCounts();
        return n;
    } catch (const VellumError &e) {
        message->setText(e.message());
        return 0;
    }
}

void SessionsDialog::startPeriod()
{
    // An unsaved new session is stored first, so that the period joins it.
    if (m_session.key == 0 && !save())
        return;
    // Ticking the box runs its toggled handler at once, so this session is the open one, and
    // openSessionChanged has been emitted, before the clock is started.
    if (!m_open || *m_open != m_session.key)
        belongs->setChecked(true);
    try {
        message->setText(m_clock.start());
    } catch (const VellumError &e) {
        message->setText(e.message());
    }
}

// The button's text is not set here: showClock() does it when the clock emits `changed`.
void SessionsDialog::toggleBreak()
{
    try {
        message->setText(m_clock.toggleBreak());
    } catch (const VellumError &e) {
        message->setText(e.message());
    }
}

// The finished period does not come back from this call but through the periodEnded() slot, which
// adds it to the table.
void SessionsDialog::endPeriod()
{
    try {
        message->setText(m_clock.end());
    } catch (const VellumError &e) {
        message->setText(e.message());
    }
}

void SessionsDialog::addPeriod()
{
    const int row = periods->rowCount();
    // A new row begins where the row above ends, or at the session's start if there is none or its
    // end cannot be read. It lasts an hour: after a row ending at 23:10 it runs to 00:10 the next
    // day.
    QDateTime from = start->dateTime();
    if (row > 0)
        if (const QDateTime previous = ParseUtText(periods->item(row - 1, 1) ? periods->item(row - 1, 1)->text() : QString());
            previous.isValid())
            from = previous;
    periods->insertRow(row);
    const QStringList cells{from.toString(QLatin1String(UtFormat)), from.addSecs(3600).toString(QLatin1String(UtFormat)),
                            QString(), QString(), QStringLiteral("1"), QString(), QString()};
    for (int c = 0; c < cells.size(); ++c)
        periods->setItem(row, c, new QTableWidgetItem(cells[c]));
    edited();
    // The keyboard goes to the new row's first cell.
    periods->setCurrentCell(row, 0);
    periods->setFocus();
}

// Builds a session from the widgets without touching m_session, and throws VellumError at the
// first row it cannot read. It starts from a copy of m_session, so the key and whatever has no
// widget carry over.
ObservingSession SessionsDialog::fromFields() const
{
    ObservingSession s = m_session;
    s.start = start->dateTime().toUTC();
    s.end = end->dateTime().toUTC();
    s.observerName = observerName->text().trimmed();
    s.imoCode = imoCode->text().trimmed().toUpper();
    s.city = city->text().trimmed();
    s.country = country->text().trimmed();
    s.site = siteKnown->isChecked() ? std::optional(Site{latitude->value(), longitude->value(), elevation->value()})
                                    : std::nullopt;
    s.fieldRa = fieldKnown->isChecked() ? std::optional(fieldRa->value()) : std::nullopt;
    s.fieldDec = fieldKnown->isChecked() ? std::optional(fieldDec->value()) : std::nullopt;
    // Untouched ticks are not written: a session without a stored choice stays without one, and
    // its showers go on following its hours.
    if (m_watchedTouched) {
        QStringList codes;
        for (int i = 0; i < watched->count(); ++i)
            if (watched->item(i)->checkState() == Qt::Checked)
                codes << watched->item(i)->data(Qt::UserRole).toString();
        s.watched = codes;
    }
    s.periods.clear();
    for (int row = 0; row < periods->rowCount(); ++row) {
        auto cell = [&](int column) { return periods->item(row, column) ? periods->item(row, column)->text().trimmed() : QString(); };
        // Quotes the text of the start or end cell in the error, with rows counted from 1 as the
        // observer sees them.
        auto bad = [&](const QString &what) {
            return VellumError(QStringLiteral("Period %1: %2 \"%3\"").arg(row + 1).arg(what, cell(what == "start" ? 0 : 1)));
        };
        ObservingPeriod p;
        p.start = ParseUtText(cell(0));
        p.end = ParseUtText(cell(1));
        if (!p.start.isValid())
            throw bad(QStringLiteral("start"));
        if (!p.end.isValid())
            throw bad(QStringLiteral("end"));
        try {
            // Columns 2 to 6 in order: Teff, Lm, F or obscured percentage, field RA and field Dec.
            ReadPeriodValues(p, {cell(2), cell(3), cell(4), cell(5), cell(6)});
        } catch (const VellumError &e) {
            throw VellumError(QStringLiteral("Period %1: %2").arg(row + 1).arg(e.message()));
        }
        s.periods.append(p);
    }
    return s;
}

// Returns false with the reason in the message line if a field cannot be read or the store
// refuses. m_session and m_dirty change only after SaveSession() has succeeded, so a failed save
// leaves the edits in the fields and still marked unsaved.
bool SessionsDialog::save()
{
    try {
        ObservingSession s = fromFields();
        m_store.SaveSession(s);
        m_session = s;
        m_dirty = false;
        fillSessions(s.key);
        showCounts();
        // These problems are only a warning, and the session is already stored.
        const QStringList problems = SessionProblems(s);
        message->setText(problems.isEmpty() ? QStringLiteral("Saved.")
                                            : QStringLiteral("Saved. Before the IMO report: ") + problems.join(u' '));
        return true;
    } catch (const VellumError &e) {
        message->setText(e.message());
        return false;
    }
}

// Reports on m_session, not on what is typed in the fields, which is why exportForImo() and
// showPlot() save first.
SessionReport SessionsDialog::report() const
{
    return m_store.ReadSessionReport(m_session, m_settings, m_showers);
}

void SessionsDialog::showCounts()
{
    QString text;
    // Emptied before reading, so that after a failed read exportForImo() finds no report and
    // stops, instead of using an earlier one.
    m_report.reset();
    try {
        const SessionReport &r = m_report.emplace(report());
        for (int i = 0; i < r.periods.size(); ++i) {
            const PeriodCounts &p = r.periods[i];
            text += QStringLiteral("Period %1  %2 to %3 UT  Teff %4 h  Lm %5  F %6\n")
                        .arg(i + 1)
                        .arg(UtText(p.period.start), UtText(p.period.end).mid(11), QString::number(p.period.teff),
                             QString::number(p.period.lm), QString::number(p.period.f));
            QStringList line;
            // Builds entries such as "PER 12 (ZHR 85 ± 25)", "PER 0 (ZHR < 4)" or "PER 3 (no ZHR:
            // reason)"; a count without a ZHR record shows the code and number alone.
            for (const CountWithZhr &c : CountsWithZhr(p, r.session, m_showers, m_settings.zhr)) {
                QString entry = QStringLiteral("%1 %2").arg(c.count.code).arg(c.count.number);
                if (const std::optional<PeriodZhr> &z = c.zhr) {
                    // Relies on `error` being set whenever `zhr` is, as both are dereferenced.
                    if (z->zhr)
                        entry += QStringLiteral(" (ZHR %1 \u00B1 %2").arg(*z->zhr, 0, 'f', 0).arg(*z->error, 0, 'f', 0);
                    else if (z->perMeteor)
                        entry += QStringLiteral(" (ZHR < %1").arg(*z->perMeteor, 0, 'f', 0);
                    else
                        entry += QStringLiteral(" (no ZHR: %1").arg(z->noZhrBecause());
                    // Closes the bracket that each of the three branches above leaves open.
                    entry += z->reliable ? QStringLiteral(")") : QStringLiteral(", unreliable: %1)").arg(z->unreliableBecause);
                }
                line << entry;
            }
            text += QStringLiteral("    ") + line.join(QLatin1String("   ")) + u'\n';
        }
        if (r.outsidePeriods)
            text += QStringLiteral("%1 observation(s) of the session lie in none of its periods.\n").arg(r.outsidePeriods);
    } catch (const VellumError &e) {
        // The error replaces the lines built so far, so partial counts are not shown.
        text = e.message();
    }
    counts->setPlainText(text);
}

void SessionsDialog::exportForImo()
{
    // The report the save just read, read once for the checks and the files.
    if (!save() || !m_report)
        return;
    // A copy, because the folder dialog runs an event loop: a period the clock ends meanwhile
    // makes showCounts() replace m_report, and the files must hold the report that was checked.
    const SessionReport r = *m_report;
    const QStringList problems = ReportProblems(r);
    // Unlike the warnings in save(), problems here stop the export, before a folder is asked for.
    if (!problems.isEmpty()) {
        message->setText(QStringLiteral("Not written: ") + problems.join(u' '));
        return;
    }
    const QString folder = chooseFolder();
    if (folder.isEmpty())
        return;
    try {
        m_store.ExportVmdbFiles(r, folder);
        message->setText(QStringLiteral("Written: %1, %2 and %3 in \"%4\".")
                             .arg(QLatin1String(VmdbSessionFile), QLatin1String(VmdbRateFile),
                                  QLatin1String(VmdbMagnitudeFile), QDir::toNativeSeparators(folder)));
    } catch (const VellumError &e) {
        message->setText(e.message());
    }
}

void SessionsDialog::showPlot()
{
    if (!save())
        return;
    // A plot still open is closed first, since it shows the report as it was when opened.
    if (plot)
        plot->close();
    plot = new MagnitudePlot(report(), this);
    // Gives the plot a window of its own although the dialog is its parent and deletes it.
    plot->setWindowFlag(Qt::Window);
    plot->show();
    if (plot->shower->count() == 0)
        message->setText(QStringLiteral("The session has no meteors to plot yet."));
}

// True means the caller may leave the session. Cancel gives false, and so does a save that fails,
// so unreadable input keeps the dialog open. Discard only clears the mark; the typed text stays
// until load() replaces it.
bool SessionsDialog::settleUnsavedEdits()
{
    if (!m_dirty)
        return true;
    switch (AskSaveDiscardOrCancel(this, windowTitle(), QStringLiteral("The session has edits not saved yet. Save them?"))) {
    case UnsavedChoice::Save:
        return save();
    case UnsavedChoice::Discard:
        m_dirty = false;
        return true;
    case UnsavedChoice::Cancel:
        break;
    }
    return false;
}

// Decides by the event alone and does not pass it to QDialog::closeEvent(), which would call
// reject().
void SessionsDialog::closeEvent(QCloseEvent *event)
{
    if (settleUnsavedEdits())
        event->accept();
    else
        event->ignore();
}

// Escape closes as the Close button does: asking first.
void SessionsDialog::reject()
{
    if (settleUnsavedEdits())
        QDialog::reject();
}
