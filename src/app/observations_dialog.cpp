/*
 * Lists the stored observations of a UT date range and lets one at a time be corrected or deleted.
 * reload() fills m_rows from the store and the table from m_rows, row for row, which is how
 * selected() turns a table row into an observation. showSelected() copies that one into the
 * fields; saveChanges() and deleteSelected() write to the store and then reload. What selected()
 * returns points into m_rows and is void after a reload, so the key is what gets carried across.
 */
#include "app/observations_dialog.h"

#include "app/question.h"
#include "observations/observation_store.h"

#include "common/errors.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QDateEdit *dateEdit(QWidget *parent, const QDate &date)
{
    auto *edit = new QDateEdit(date, parent);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    return edit;
}

QLineEdit *shortEdit(QWidget *parent, int characters)
{
    auto *edit = new QLineEdit(parent);
    // Room for two digits more than asked, plus 12 pixels for the frame: 6 characters at 8 pixels
    // each give 8 * 8 + 12 = 76. This limits the width of the box, not the length of what is
    // typed.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('8')) * (characters + 2) + 12);
    return edit;
}

} // namespace

ObservationsDialog::ObservationsDialog(ObservationStore &store, const ObserverSettings &settings, QChar decimalSeparator,
                                       const QStringList &showerNames, QWidget *parent)
    : QDialog(parent), m_store(store), m_settings(settings), m_decimalSeparator(decimalSeparator)
{
    setObjectName(QStringLiteral("ObservationsDialog"));
    setWindowTitle(QStringLiteral("Observations"));
    // Taken in UT because the range is one of UT dates; the local date may be a day off.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    from = dateEdit(this, today.addDays(-30));
    to = dateEdit(this, today);
    // The eight columns match the headers below and the cells that reload() builds in the same
    // order.
    table = new QTableWidget(0, 8, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("NO"), QStringLiteral("UT Date"),
                                      QStringLiteral("UT Time"), QStringLiteral("Mag"), QStringLiteral("Colour"),
                                      QStringLiteral("Shower"), QStringLiteral("Comment")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    seqNo = shortEdit(this, 6);
    seqNo->setObjectName(QStringLiteral("seqNo"));
    magnitude = shortEdit(this, 5);
    magnitude->setObjectName(QStringLiteral("magnitude"));
    trail = shortEdit(this, 4);
    trail->setObjectName(QStringLiteral("trail"));
    duration = shortEdit(this, 6);
    duration->setObjectName(QStringLiteral("duration"));
    duration->setPlaceholderText(QStringLiteral("not timed"));
    date = dateEdit(this, today);
    hour = shortEdit(this, 2);
    minute = shortEdit(this, 2);
    second = shortEdit(this, 2);
    colour = new QComboBox(this);
    colour->addItems(EntryColours());
    shower = new QComboBox(this);
    // Editable, so a name outside the list can be shown and typed; the colour box takes only its
    // entries.
    shower->setEditable(true);
    shower->addItems(showerNames);
    comment = new QPlainTextEdit(this);
    comment->setMaximumHeight(comment->fontMetrics().lineSpacing() * 3 + 12);
    editButton = new QPushButton(QStringLiteral("Save Changes"), this);
    deleteButton = new QPushButton(QStringLiteral("Delete ..."), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));

    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("UT dates from"), this));
    range->addWidget(from);
    range->addWidget(new QLabel(QStringLiteral("to"), this));
    range->addWidget(to);
    range->addStretch();
    auto *time = new QHBoxLayout;
    time->addWidget(date);
    for (QLineEdit *part : {hour, minute, second})
        time->addWidget(part);
    time->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("NO"), seqNo);
    form->addRow(QStringLiteral("Date and time (as typed)"), time);
    form->addRow(QStringLiteral("Magnitude"), magnitude);
    form->addRow(QStringLiteral("Colour"), colour);
    form->addRow(QStringLiteral("Trail"), trail);
    form->addRow(QStringLiteral("Duration (s)"), duration);
    form->addRow(QStringLiteral("Shower"), shower);
    form->addRow(QStringLiteral("Comment"), comment);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(editButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(table, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(status);
    resize(760, 560);

    confirm = [this](const QString &question) { return AskYesOrCancel(this, windowTitle(), question); };
    // Connected once all the controls exist, since reload() and showSelected() write to the table,
    // the fields, the buttons and the status line.
    connect(from, &QDateEdit::dateChanged, this, [this] { reload(); });
    connect(to, &QDateEdit::dateChanged, this, [this] { reload(); });
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { showSelected(); });
    connect(editButton, &QPushButton::clicked, this, [this] { saveChanges(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    reload();
    // The newest at hand: selected, its fields filled, the keyboard in the list.
    if (!m_rows.isEmpty())
        table->selectRow(0);
    table->setFocus();
}

QList<qint64> ObservationsDialog::listedKeys() const
{
    QList<qint64> keys;
    for (const Observation &o : m_rows)
        keys.append(o.key);
    return keys;
}

void ObservationsDialog::selectKey(qint64 key)
{
    // A key that is not listed leaves the selection as it is. Selecting a row also fills the
    // fields through itemSelectionChanged, unless the table's signals are blocked as in reload().
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key)
            table->selectRow(i);
}

const Observation *ObservationsDialog::selected() const
{
    const int row = table->currentRow();
    // The current row can outlive its selection, for instance after clearSelection(), so the row
    // must be selected as well as lie within m_rows.
    return row >= 0 && row < m_rows.size() && table->selectionModel()->isRowSelected(row) ? &m_rows[row] : nullptr;
}

void ObservationsDialog::reload()
{
    const Observation *before = selected();
    const bool keepSelection = before;
    // Copied now, because the assignment to m_rows below ends the life of what `before` points to.
    const qint64 keep = before ? before->key : 0;
    try {
        m_rows = m_store.ObservationsBetween(from->date(), to->date(), m_settings);
    } catch (const VellumError &e) {
        // An empty list is shown rather than rows from an earlier range under the new dates.
        m_rows.clear();
        status->setText(e.message());
    }
    // Holds until the function returns, so neither the refilling nor selectKey() sets off
    // showSelected(); it is called once at the end, when table and m_rows agree again.
    const QSignalBlocker quiet(table);
    table->clearContents();
    table->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const ObservationRow &r = m_rows[i].row;
        // The list shows UT while the fields below show the time as typed, so the two can differ
        // in the hour and even in the date.
        const QDateTime ut = m_settings.toUt(r.ob_datetime.date, r.ob_datetime.time);
        const QString cells[] = {QString::number(m_rows[i].key),
                                 QString::number(r.ob_no),
                                 ut.toString(QStringLiteral("yyyy-MM-dd")),
                                 ut.toString(QStringLiteral("HH:mm:ss")),
                                 FieldsOfRow(r, m_decimalSeparator).magnitude,
                                 r.ob_color,
                                 r.ob_starshowname,
                                 QString(r.ob_comment).replace(u'\n', u' ')};
        for (int c = 0; c < 8; ++c)
            table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    table->resizeColumnsToContents();
    // The old row number may now belong to another observation, so the selection is found again by
    // key. A key that has left the range leaves nothing selected.
    table->clearSelection();
    if (keepSelection)
        selectKey(keep);
    showSelected();
}

void ObservationsDialog::showSelected()
{
    const Observation *o = selected();
    editButton->setEnabled(o);
    deleteButton->setEnabled(o);
    // Leaves before the status is cleared, so an error or a deletion message stays readable when
    // nothing is selected.
    if (!o)
        return;
    const EntryFields f = FieldsOfRow(o->row, m_decimalSeparator);
    seqNo->setText(f.seqNo);
    magnitude->setText(f.magnitude);
    trail->setText(f.trail);
    date->setDate(f.date);
    hour->setText(f.hour);
    minute->setText(f.minute);
    second->setText(f.second);
    if (colour->findText(f.colour) < 0)
        colour->addItem(f.colour); // a stored colour outside the list stays choosable
    // This box is not editable, so the call picks a matching entry and does nothing without one; a
    // missing colour has to be added first.
    colour->setCurrentText(f.colour);
    shower->setCurrentText(f.showerName);
    comment->setPlainText(f.comment);
    std::optional<double> seconds;
    try {
        // If this read fails, both the field and m_shownDuration end up empty. Saving with the
        // field left empty then finds no change and does not overwrite the stored duration.
        if (const std::optional<Observation> stored = m_store.ReadObservation(o->key))
            seconds = stored->durationS;
    } catch (const VellumError &) {
    }
    // Up to 15 significant digits show 0.1 as typed, without the tail of its binary value; with a
    // comma as separator 2.5 appears as 2,5.
    duration->setText(seconds ? QString::number(*seconds, 'g', 15).replace(u'.', m_decimalSeparator) : QString());
    m_shownDuration = seconds;
    status->clear();
}

void ObservationsDialog::saveChanges()
{
    const Observation *o = selected();
    if (!o)
        return;
    // Starts from the stored row, so a field without a control here is handed on as it was.
    EntryFields f = FieldsOfRow(o->row, m_decimalSeparator);
    f.seqNo = seqNo->text();
    f.magnitude = magnitude->text();
    f.trail = trail->text();
    f.date = date->date();
    f.hour = hour->text();
    f.minute = minute->text();
    f.second = second->text();
    f.colour = colour->currentText();
    f.showerName = shower->currentText();
    f.comment = comment->toPlainText();
    // Yields either the corrected row or a message saying why not. The duration is parsed before
    // anything is written too, so a mistake in either leaves the store untouched.
    const EntryCheck check = CorrectedRow(o->row, f, m_decimalSeparator);
    if (const QString *message = std::get_if<QString>(&check)) {
        status->setText(*message);
        return;
    }
    const auto seconds = ParseDuration(QString(duration->text()).replace(m_decimalSeparator, u'.'));
    if (const QString *message = std::get_if<QString>(&seconds)) {
        status->setText(*message);
        return;
    }
    const qint64 key = o->key;
    try {
        m_store.UpdateObservation(key, std::get<ObservationRow>(check));
        // Written only when it differs from what was shown: 2.5 against 2.5 or empty against empty
        // is no change, 2.5 against empty is one.
        if (std::get<std::optional<double>>(seconds) != m_shownDuration)
            m_store.SetDuration(key, std::get<std::optional<double>>(seconds));
    } catch (const VellumError &e) {
        // Without a reload the fields keep what was typed, so it can be corrected and saved again.
        status->setText(e.message());
        return;
    }
    reload();
    // Set after reload(), which clears the status whenever the observation is still listed and
    // selected. A corrected date may have moved it out of the range.
    status->setText(QStringLiteral("Observation %1 saved.").arg(key));
}

void ObservationsDialog::deleteSelected()
{
    const Observation *o = selected();
    if (!o)
        return;
    // Kept apart from o, which no longer points to a row once the list is reloaded, while the last
    // message still needs the key.
    const qint64 key = o->key;
    const QString question = QStringLiteral("Delete observation %1 (NO %2, %3)? This cannot be undone.")
                                 .arg(key)
                                 .arg(o->row.ob_no)
                                 .arg(o->row.ob_datetime.toIsoText());
    if (!confirm(question))
        return;
    try {
        m_store.DeleteObservation(key);
    } catch (const VellumError &e) {
        status->setText(e.message());
        return;
    }
    // The deleted key is no longer found, so no row is selected and both buttons stay disabled
    // until another one is picked.
    reload();
    status->setText(QStringLiteral("Observation %1 deleted.").arg(key));
}
