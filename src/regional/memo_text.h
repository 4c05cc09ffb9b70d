#pragma once

#include "common/whole_file.h"

#include <QByteArray>
#include <QString>

// Every line break (CR LF, lone CR, lone LF) written as CR LF.
QString NormalizeLineBreaks(const QString &text);

// Adds a line as the memo's new last line: after CR LF, or followed by CR LF when the
// text is empty or already ends with a line break.
QString MemoAddLine(const QString &memoText, const QString &line);

// The same rule in place, the line written into the memo text by `writeLine(QString &)`.
template <class WriteLine>
void MemoAppendLine(QString &memoText, WriteLine &&writeLine)
{
    const bool freshLine = memoText.isEmpty() || memoText.endsWith(u'\n') || memoText.endsWith(u'\r');
    if (!freshLine)
        memoText += QLatin1StringView("\r\n");
    writeLine(memoText);
    if (freshLine)
        memoText += QLatin1StringView("\r\n");
}

// A memo's text written whole, byte for byte as 8-bit text in the system code page.
void WriteMemoTextFile(const QString &path, const QString &memoText);
