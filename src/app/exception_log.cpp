/*
 * Line breaks are normalized before the stamp is added, not after.
 */
#include "app/exception_log.h"

#include "regional/memo_text.h"

QString ExceptionLogText(const QString &message, const DateTimeValue &now, const RegionalSettings &settings)
{
    return MemoAddLine(NormalizeLineBreaks(message), DateTimeToStr(now, settings));
}
