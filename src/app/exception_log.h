#pragma once

#include "regional/text_forms.h"

#include <QString>

// The memo text of the exception log: the message with every line break as CR LF, then the time
// stamp added as a new last line.
QString ExceptionLogText(const QString &message, const DateTimeValue &now, const RegionalSettings &settings);
