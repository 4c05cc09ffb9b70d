#pragma once

#include "observations/query_result.h"
#include "regional/text_forms.h"

#include <QString>

// The values a search reads from one result row, by position.
struct SearchRowValues {
    qint32 seqNo = 0;         // 1
    DateTimeValue dateTime;   // 2
    QString colour;           // 3
    double magnitude = 0;     // 4
    qint32 position9 = 0;     // 9
    QString position10;       // 10
    QString position13;       // 13
    QString position14;       // 14
};

// Reads positions 1, 2, 3, 4, 9, 10, 13 and 14 of a result row, in that order.
SearchRowValues ReadSearchRow(const ResultRow &row, const RegionalSettings &settings);

// One report line: the pieces joined by TAB " , " (TAB "," before the colour, " , " after it),
// the colour padded or cut to ten characters, texts as read.
QString ReportLine(const SearchRowValues &row, const RegionalSettings &settings);
// The same line appended to a text.
void AppendReportLine(QString &text, const SearchRowValues &row, const RegionalSettings &settings);
// The same, the date's form read once for many lines.
void AppendReportLine(QString &text, const SearchRowValues &row, const RegionalSettings &settings,
                      const DateTimeTextForm &dateTime);
