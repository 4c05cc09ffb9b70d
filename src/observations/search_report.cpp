/*
 * Turns one result row of a search into a line of report text. ReadSearchRow takes the values out
 * of the row, and the append overloads write them behind whatever the text already holds. The
 * layout lives in the last overload alone, and no line break is added, so callers separate the
 * lines.
 */
#include "observations/search_report.h"

#include "observations/columns.h"

SearchRowValues ReadSearchRow(const ResultRow &read, const RegionalSettings &settings)
{
    SearchRowValues row;
    row.seqNo = read.readInteger(Column::SeqNo);
    row.dateTime = read.readDateTime(Column::DateTime);
    row.colour = read.readText(Column::Colour, RegionalSettings());
    row.magnitude = read.readFloat(Column::Magnitude);
    row.position9 = read.readInteger(Column::Trail);
    row.position10 = read.readText(Column::ShowerName, settings);
    row.position13 = read.readText(Column::Comment, settings);
    row.position14 = read.readText(Column::PersianDate, settings);
    return row;
}

QString ReportLine(const SearchRowValues &row, const RegionalSettings &settings)
{
    QString line;
    line.reserve(96 + row.position10.size() + row.position13.size() + row.position14.size());
    AppendReportLine(line, row, settings);
    return line;
}

void AppendReportLine(QString &line, const SearchRowValues &row, const RegionalSettings &settings)
{
    // Reads the date's form anew at each call; a loop over many rows builds it once and calls the
    // longer overload.
    AppendReportLine(line, row, settings, DateTimeTextForm(settings));
}

void AppendReportLine(QString &line, const SearchRowValues &row, const RegionalSettings &settings,
                      const DateTimeTextForm &dateTime)
{
    const QLatin1StringView sep("\t , ");
    AppendIntText(line, row.seqNo);
    line += sep;
    dateTime.append(line, row.dateTime);
    line += sep;
    AppendFloatText(line, row.magnitude, settings);
    line += sep;
    AppendIntText(line, row.position9);
    line += QLatin1StringView("\t,");
    // The colour always takes ten characters: padded with blanks or cut.
    line += QStringView(row.colour).left(10);
    // A colour of three characters gets seven blanks here; one of twelve was cut above and gets
    // none.
    for (qsizetype i = row.colour.size(); i < 10; ++i)
        line += u' ';
    line += QLatin1StringView(" , ");
    line += row.position14;
    line += sep;
    line += row.position10;
    line += sep;
    line += row.position13;
}
