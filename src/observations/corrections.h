#pragma once

#include "observations/entry_checks.h"
#include "observations/observation.h"
#include "observations/observer_settings.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>

// Corrections of stored observations: listing, editing and deleting rows after the night.

// The colours the entry panel offers, in its order.
const QStringList &EntryColours();

// The observations whose UT date lies from `from` to `to` (both included), newest first.
QList<Observation> ReadObservationsBetween(QSqlDatabase &db, const QDate &from, const QDate &to,
                                                 const ObserverSettings &settings);
std::optional<Observation> ReadObservation(QSqlDatabase &db, qint64 key);

// The entry panel's texts of a stored row, numbers in the given decimal separator.
EntryFields FieldsOfRow(const ObservationRow &row, QChar decimalSeparator);
// The row the fields give after the entry panel's checks, or the first failed check's message.
// The trail's pixels stay; a changed date gets its own Solar Hijri text; a colour must be one of
// the entry panel's.
EntryCheck CorrectedRow(const ObservationRow &stored, const EntryFields &fields, QChar decimalSeparator);

// Field edits by name ("seq_no", "datetime" as "YYYY-MM-DD HH:MM:SS", "colour", "magnitude",
// "trail", "shower", "comment"), numbers with a point: the corrected row, or a message naming the
// field that was refused.
EntryCheck EditedRow(const ObservationRow &stored, const QList<std::pair<QString, QString>> &edits);
const QStringList &EditableFieldNames();

// Stores the corrected entry fields of that row in one transaction; the sky columns, the
// observer and the session stay. A missing key throws VellumError.
void UpdateObservation(QSqlDatabase &db, qint64 key, const ObservationRow &row);
// A typed duration in seconds: empty is none; else a number above 0 and at most
// MaxDurationSeconds, or the message refusing it.
constexpr double MaxDurationSeconds = 600;
std::variant<std::optional<double>, QString> ParseDuration(const QString &text);
// Stores a row's duration (none: NULL); a missing key throws VellumError.
void UpdateDuration(QSqlDatabase &db, qint64 key, std::optional<double> seconds);
// Deletes that row; a missing key throws VellumError.
void DeleteObservation(QSqlDatabase &db, qint64 key);
