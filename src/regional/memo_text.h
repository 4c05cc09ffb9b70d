#pragma once

#include "common/whole_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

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

// Where a memo text's lines start and how long they are (without their breaks: CR LF, lone CR or
// lone LF). The text may be scanned in pieces as it is written, while each piece is still fresh.
class MemoLines {
public:
    // The lines of a whole text.
    static MemoLines of(QStringView text);

    // The next piece of the text, the pieces in order.
    void scan(QStringView piece);
    // The text ends: a last line without a break is a line too.
    void finish();

    const QList<qsizetype> &starts() const { return m_starts; }
    const QList<int> &lengths() const { return m_lengths; }
    // The longest line, by characters.
    qsizetype longestStart() const { return m_longestStart; }
    qsizetype longest() const { return m_longest; }

private:
    void addLine(qsizetype end);

    QList<qsizetype> m_starts;
    QList<int> m_lengths;
    qsizetype m_longestStart = 0, m_longest = 0;
    qsizetype m_size = 0, m_lineStart = 0;
    bool m_afterCR = false;
};

// A memo's text written whole, byte for byte as 8-bit text in the system code page.
void WriteMemoTextFile(const QString &path, const QString &memoText);
