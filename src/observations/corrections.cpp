/*
 * Turns rows of OB_StarShow into typed observations, checks edits to them and writes the
 * differences back. An edit runs in one direction: FieldsOfRow turns the stored row into texts,
 * EditedRow replaces some of them by name, CorrectedRow checks them and gives a row, and
 * UpdateObservation compares that row with the table before writing. Refused input comes back as a
 * message, while a database failure or a missing key on writing is thrown as VellumError. The
 * duration travels outside this path, because its column exists only from schema version 6.
 */
#include "observations/corrections.h"

#include "calendar/persian_date.h"
#include "common/errors.h"
#include "observations/columns.h"
#include "observations/schema.h"
#include "regional/text_forms.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

[[noreturn]] void raise(const QSqlError &error) { throw VellumError(SqlErrorText(error)); }

// Read by rowOf, in this order.
QString columns()
{
    using namespace Column;
    // The index in rowOf is the place in this list, not the Column constant: Stored and Extra are
    // left out and Trail comes last, so ShowerName (10) is read at 9 and Trail (9) at 12. A change
    // here needs the same change there.
    return ColumnList({Key, SeqNo, DateTime, Colour, Magnitude, StartX, StartY, EndX, EndY, ShowerName, Comment,
                       PersianDate, Trail});
}

Observation rowOf(const QSqlQuery &q)
{
    Observation o;
    o.key = q.value(0).toLongLong();
    ObservationRow &r = o.row;
    r.ob_no = q.value(1).toInt();
    // A stored text that does not parse leaves the default date and time instead of failing the
    // read. UpdateObservation reads through here too, so a row still carrying that default
    // compares equal and the stored text is not overwritten.
    if (const auto when = DateTimeValue::fromIsoText(QStringView(StoredDateTimeText(q.value(2)))))
        r.ob_datetime = *when;
    r.ob_color = q.value(3).toString();
    r.ob_mag = q.value(4).toDouble();
    r.ob_start_px = q.value(5).toInt();
    r.ob_start_py = q.value(6).toInt();
    r.ob_end_px = q.value(7).toInt();
    r.ob_end_py = q.value(8).toInt();
    r.ob_starshowname = q.value(9).toString();
    r.ob_comment = q.value(10).toString();
    r.ob_persiandate = q.value(11).toString();
    r.ob_tail = q.value(12).toInt();
    return o;
}

// Fifteen significant digits without trailing zeros: 2.5 gives "2.5", or "2,5" with a comma.
// CorrectedRow recognises an untouched magnitude by making this text again, so both sides must use
// the same separator.
QString numberText(double value, QChar decimalSeparator)
{
    QString text = QString::number(value, 'g', 15);
    return decimalSeparator == u'.' ? text : text.replace(u'.', decimalSeparator);
}

} // namespace

const QStringList &EntryColours()
{
    static const QStringList colours{"White", "Yellow", "Blue", "Red",    "Green", "Lime",   "Teal",   "Navy",
                                     "Aqua",  "Purple", "Orange", "Silver", "Gray",  "Maroon", "Fuchsia"};
    return colours;
}

// The table is read whole and filtered here, since the UT date comes from the observer's settings
// and not from a column. A row whose time converts to 21:30 on the previous day belongs to that
// previous day.
QList<Observation> ReadObservationsBetween(QSqlDatabase &db, const QDate &from, const QDate &to,
                                                 const ObserverSettings &settings)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select %1 from OB_StarShow").arg(columns())))
        raise(q.lastError());
    struct Found {
        QDateTime ut;
        Observation observation;
    };
    std::vector<Found> found;
    while (q.next()) {
        Observation o = rowOf(q);
        const QDateTime ut = settings.toUt(o.row.ob_datetime.date, o.row.ob_datetime.time);
        if (ut.date() >= from && ut.date() <= to)
            found.push_back({ut, std::move(o)});
    }
    // next() returns false at the end and on a failure alike; without this check a broken read
    // would pass for a shorter list.
    if (q.lastError().isValid())
        raise(q.lastError());
    // Rows with the same UT are ordered by descending key, so keys 7 and 9 at one second come out
    // as 9, 7. Found keeps the converted time so that sorting does not convert again.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.ut != b.ut ? a.ut > b.ut : a.observation.key > b.observation.key;
    });
    QList<Observation> rows;
    rows.reserve(qsizetype(found.size()));
    for (Found &f : found)
        rows.append(std::move(f.observation));
    return rows;
}

std::optional<Observation> ReadObservation(QSqlDatabase &db, qint64 key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select %1 from OB_StarShow where %2 = ?").arg(columns(), ColumnName(Column::Key)));
    q.addBindValue(key);
    if (!q.exec())
        raise(q.lastError());
    if (!q.next())
        return std::nullopt;
    Observation o = rowOf(q);
    // Naming the duration column in an older database would fail the statement, so it has a query
    // of its own after the common fields are already copied out. A NULL leaves durationS as it
    // was. ReadObservationsBetween does not fill it at all.
    if (ObservationSchemaVersionOf(db) >= 6) {
        q.prepare(QStringLiteral("select %1 from OB_StarShow where %2 = ?").arg(ColumnList({Column::Duration}), ColumnName(Column::Key)));
        q.addBindValue(key);
        if (!q.exec())
            raise(q.lastError());
        if (q.next() && !q.value(0).isNull())
            o.durationS = q.value(0).toDouble();
    }
    return o;
}

std::variant<std::optional<double>, QString> ParseDuration(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::optional<double>();
    bool ok = false;
    const double seconds = trimmed.toDouble(&ok);
    // The range is tested in negated form so that NaN, which fails each comparison, is refused
    // too. 600 passes; 0 and 600.5 do not.
    if (!ok || !(seconds > 0 && seconds <= MaxDurationSeconds))
        return QStringLiteral("Error in Duration ... (seconds, above 0 and at most %1, or empty)").arg(MaxDurationSeconds);
    return std::optional<double>(seconds);
}

void UpdateDuration(QSqlDatabase &db, qint64 key, std::optional<double> seconds)
{
    if (ObservationSchemaVersionOf(db) < 6)
        throw VellumError(QStringLiteral("The database has no duration column (it could not be brought up to date)"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update OB_StarShow set %1 = ? where %2 = ?").arg(ColumnList({Column::Duration}), ColumnName(Column::Key)));
    // An empty QVariant is bound as NULL, which ReadObservation reads back as no duration.
    q.addBindValue(seconds ? QVariant(*seconds) : QVariant());
    q.addBindValue(key);
    if (!q.exec())
        raise(q.lastError());
    // An update that matches no row is no SQL error; only the count shows that the key is missing.
    if (q.numRowsAffected() == 0)
        throw VellumError(QStringLiteral("There is no observation with the key %1").arg(key));
}

EntryFields FieldsOfRow(const ObservationRow &row, QChar decimalSeparator)
{
    EntryFields f;
    f.seqNo = QString::number(row.ob_no);
    f.magnitude = numberText(row.ob_mag, decimalSeparator);
    f.trail = QString::number(row.ob_tail);
    const QTime &t = row.ob_datetime.time;
    f.hour = QString::number(t.hour());
    f.minute = QString::number(t.minute());
    f.second = QString::number(t.second());
    f.colour = row.ob_color;
    f.showerName = row.ob_starshowname;
    f.date = row.ob_datetime.date;
    f.persianDate = row.ob_persiandate;
    f.comment = row.ob_comment;
    return f;
}

EntryCheck CorrectedRow(const ObservationRow &stored, const EntryFields &fields, QChar decimalSeparator)
{
    // A stored colour outside the list is accepted while it stays unchanged, so the other fields
    // of such a row can still be corrected. The comparison is case-sensitive: changing to "white"
    // is refused.
    if (fields.colour != stored.ob_color && !EntryColours().contains(fields.colour))
        return QStringLiteral("Error in Colour ... ");
    if (!fields.date.isValid())
        return QStringLiteral("Error in Date ... ");
    EntryFields f = fields;
    if (f.date != stored.ob_datetime.date)
        f.persianDate = PersianDateText(f.date.year(), f.date.month(), f.date.day());
    EntryCheck check = CheckEntry(f, decimalSeparator, stored.ob_no, QPoint(stored.ob_start_px, stored.ob_start_py),
                                  QPoint(stored.ob_end_px, stored.ob_end_py));
    // Formatting can lose digits: a stored 0.30000000000000004 is shown as "0.3" and would be
    // parsed as 0.3. Putting the stored value back keeps UpdateObservation from seeing a change
    // nobody made.
    if (ObservationRow *row = std::get_if<ObservationRow>(&check)) {
        // What was not touched stays as stored, byte for byte.
        if (f.magnitude == numberText(stored.ob_mag, decimalSeparator))
            row->ob_mag = stored.ob_mag;
        if (f.comment == stored.ob_comment)
            row->ob_comment = stored.ob_comment;
        if (f.persianDate == stored.ob_persiandate)
            row->ob_persiandate = stored.ob_persiandate;
    }
    return check;
}

const QStringList &EditableFieldNames()
{
    static const QStringList names{"seq_no", "datetime", "colour", "magnitude", "trail", "shower", "comment"};
    return names;
}

// Edits apply in the given order, so the later of two edits to one field wins. The first refusal
// ends the work, and nothing is written to the database here.
EntryCheck EditedRow(const ObservationRow &stored, const QList<std::pair<QString, QString>> &edits)
{
    EntryFields f = FieldsOfRow(stored, u'.');
    for (const auto &[name, value] : edits) {
        if (name == QLatin1String("seq_no")) {
            f.seqNo = value;
        } else if (name == QLatin1String("datetime")) {
            // The pattern fixes only the digit counts. Month 13 fails isValid() below, while hour
            // 25 goes on to the entry checks. A final line break also gets past "$", but the
            // control character loop refuses it.
            static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$"));
            const QRegularExpressionMatch m = form.match(value);
            if (!m.hasMatch())
                return QStringLiteral("datetime: \"%1\" is not YYYY-MM-DD HH:MM:SS").arg(value);
            f.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!f.date.isValid())
                return QStringLiteral("datetime: Error in Date ... ");
            f.hour = m.captured(4);
            f.minute = m.captured(5);
            f.second = m.captured(6);
        } else if (name == QLatin1String("colour")) {
            f.colour = value;
        } else if (name == QLatin1String("magnitude")) {
            f.magnitude = value;
        } else if (name == QLatin1String("trail")) {
            f.trail = value;
        } else if (name == QLatin1String("shower")) {
            f.showerName = value;
        } else if (name == QLatin1String("comment")) {
            f.comment = value;
        } else {
            return QStringLiteral("%1: no such field (fields: %2)").arg(name, EditableFieldNames().join(QStringLiteral(", ")));
        }
        // Text is stored as given or not at all: the entry checks would drop control characters.
        const bool multiLine = name == QLatin1String("comment");
        // Line breaks and tabs are allowed in a comment only; a tab in the shower name is reported
        // as U+0009.
        for (const QChar c : value)
            if ((c.unicode() < 0x20 && !(multiLine && (c == u'\n' || c == u'\r' || c == u'\t'))) || c.unicode() == 0x7f)
                return QStringLiteral("%1: control character U+%2 cannot be stored as given")
                    .arg(name)
                    .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    EntryCheck check = CorrectedRow(stored, f, u'.');
    if (QString *message = std::get_if<QString>(&check)) {
        // The entry panel's message names the field; the tool's caller typed the field's name.
        static const std::pair<const char *, const char *> fieldOfMessage[] = {
            {"Error in Seq NO", "seq_no"}, {"Error in Magnitude", "magnitude"}, {"Error in Trail", "trail"},
            {"Error in Hour", "datetime"}, {"Error in Minute", "datetime"},     {"Error in Second", "datetime"},
            {"Error in Date", "datetime"}, {"Error in Colour", "colour"}};
        // "Error in Colour ... " becomes "colour: Error in Colour ...". The loop needs no break,
        // because the rewritten text no longer starts with any of these openings.
        for (const auto &[start, field] : fieldOfMessage)
            if (message->startsWith(QLatin1String(start)))
                *message = QLatin1String(field) + QStringLiteral(": ") + message->trimmed();
    }
    return check;
}

// The pixel positions in `row` are not compared, so a difference there is ignored.
void UpdateObservation(QSqlDatabase &db, qint64 key, const ObservationRow &row)
{
    // The transaction starts before the read, so the comparison and the update belong to one unit.
    if (!db.transaction())
        raise(db.lastError());
    try {
        const std::optional<Observation> before = ReadObservation(db, key);
        if (!before)
            throw VellumError(QStringLiteral("There is no observation with the key %1").arg(key));
        const ObservationRow &b = before->row;
        // Only what changed is written: a stored value this program cannot read stays as it is.
        QStringList sets;
        QVariantList values;
        // Name and value are added together, which keeps the placeholders and the bound values in
        // step: a new magnitude and comment give "ob_mag = ?, ob_comment = ?" with two values, and
        // the key is bound last.
        auto change = [&](bool changed, int column, const QVariant &value) {
            if (!changed)
                return;
            sets << ColumnName(column) + QStringLiteral(" = ?");
            values << value;
        };
        using namespace Column;
        change(row.ob_no != b.ob_no, SeqNo, row.ob_no);
        change(!(row.ob_datetime.date == b.ob_datetime.date && row.ob_datetime.time == b.ob_datetime.time), DateTime,
               row.ob_datetime.toIsoText());
        change(row.ob_color != b.ob_color, Colour, row.ob_color);
        change(row.ob_mag != b.ob_mag, Magnitude, row.ob_mag);
        change(row.ob_starshowname != b.ob_starshowname, ShowerName, row.ob_starshowname);
        change(row.ob_comment != b.ob_comment, Comment, row.ob_comment);
        change(row.ob_persiandate != b.ob_persiandate, PersianDate, row.ob_persiandate);
        change(row.ob_tail != b.ob_tail, Trail, row.ob_tail);
        // With nothing changed, the "set" list would be empty and the statement invalid, so it is
        // skipped and the transaction commits without a write.
        if (!sets.isEmpty()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("update OB_StarShow set %1 where %2 = ?").arg(sets.join(QStringLiteral(", ")), ColumnName(Column::Key)));
            for (const QVariant &v : values)
                q.addBindValue(v);
            q.addBindValue(key);
            if (!q.exec())
                raise(q.lastError());
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    CommitOrRaise(db);
}

void DeleteObservation(QSqlDatabase &db, qint64 key)
{
    if (!db.transaction())
        raise(db.lastError());
    try {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("delete from OB_StarShow where %1 = ?").arg(ColumnName(Column::Key)));
        q.addBindValue(key);
        if (!q.exec())
            raise(q.lastError());
        // Any count but one throws, and the rollback below then undoes the delete.
        if (q.numRowsAffected() != 1)
            throw VellumError(QStringLiteral("There is no observation with the key %1").arg(key));
    } catch (...) {
        db.rollback();
        throw;
    }
    CommitOrRaise(db);
}
