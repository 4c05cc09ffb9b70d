/*
 * Checks the entry panel's texts one after another, stops at the first that fails with its
 * message, and otherwise builds the row to store from the same texts and the trail's end points.
 */
#include "observations/entry_checks.h"

#include "regional/memo_text.h"
#include "regional/text_forms.h"

EntryCheck CheckEntry(const EntryFields &f, QChar decimalSeparator, qint32 lastSeqNo, QPoint trailStart,
                      QPoint trailEnd)
{
    if (ParseIntegerText(f.seqNo).value_or(-1) < 0)
        return QStringLiteral("Error in Seq NO ... ");
    // A text that does not parse becomes 200 and so fails the same test as a magnitude too large;
    // the negated comparison refuses a NaN as well.
    if (!(ParseDecimalText(f.magnitude, decimalSeparator).value_or(200.0) < 200.0))
        return QStringLiteral("Error in Magnitude ... ");
    if (ParseIntegerText(f.trail).value_or(-1) < 0)
        return QStringLiteral("Error in Trail ... ");
    // The fallbacks 24, 60 and 60 lie just outside the ranges below, so an unreadable text gets
    // the same message as a number out of range.
    const qint32 hour = ParseIntegerText(f.hour).value_or(24);
    const qint32 minute = ParseIntegerText(f.minute).value_or(60);
    const qint32 second = ParseIntegerText(f.second).value_or(60);
    if (hour < 0 || hour > 23)
        return QStringLiteral("Error in Hour ... ");
    if (minute < 0 || minute > 59)
        return QStringLiteral("Error in Minute ... ");
    if (second < 0 || second > 59)
        return QStringLiteral("Error in Second ... ");

    ObservationRow row;
    row.ob_no = ParseIntegerText(Trim(f.seqNo)).value_or(lastSeqNo);
    row.ob_datetime = DateTimeValue{f.date, QTime(hour, minute, second)};
    row.ob_color = f.colour;
    row.ob_mag = ParseDecimalText(Trim(f.magnitude), decimalSeparator).value_or(0.0);
    row.ob_start_px = trailStart.x();
    row.ob_start_py = trailStart.y();
    row.ob_end_px = trailEnd.x();
    row.ob_end_py = trailEnd.y();
    row.ob_starshowname = f.showerName;
    row.ob_comment = Trim(NormalizeLineBreaks(f.comment));
    row.ob_persiandate = Trim(f.persianDate);
    row.ob_tail = ParseIntegerText(f.trail).value_or(0);
    return row;
}
