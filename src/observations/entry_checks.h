#pragma once

#include "observations/observation_store.h"

#include <QDate>
#include <QPoint>
#include <QString>
#include <optional>
#include <variant>

// The entry panel's texts as the user left them.
struct EntryFields {
    QString seqNo, magnitude, trail, hour, minute, second;
    QString colour;       // the selected entry of the colour list
    QString showerName;   // the shower box's text
    QDate date;           // the calendar's date
    QString persianDate;  // the label's caption
    QString comment;      // the memo's text
};

// The first failed check's message, or the row to store.
using EntryCheck = std::variant<QString, ObservationRow>;

// Checks sequence number, magnitude, trail, hour, minute and second in that order (each message
// ends with a blank) and builds the row from the fields and the trail points.
EntryCheck CheckEntry(const EntryFields &fields, QChar decimalSeparator, qint32 lastSeqNo, QPoint trailStart,
                      QPoint trailEnd);
