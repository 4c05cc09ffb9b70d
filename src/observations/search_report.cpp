#include "observations/search_report.h"

QString ReportLine(const SearchRowValues &row, const RegionalSettings &settings)
{
    static const QString sep = QStringLiteral("\t , ");
    const QString colour = (row.colour + QString(10, u' ')).left(10);
    return IntToStr(row.seqNo) + sep + DateTimeToStr(row.dateTime, settings) + sep
           + FloatToStr(row.magnitude, settings) + sep + IntToStr(row.position9) + QStringLiteral("\t,") + colour
           + QStringLiteral(" , ") + row.position14 + sep + row.position10 + sep + row.position13;
}
