/*
 * Unifies line breaks, finds where a memo's lines start and writes memo text to a file. `of` scans
 * a whole text in one go; a caller with a growing text calls `scan` for each piece in order, then
 * `finish` once. The offsets kept between calls count from the start of the whole text, not of the
 * piece.
 */
#include "regional/memo_text.h"

#include "common/whole_file.h"

#include <QStringEncoder>

QString NormalizeLineBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
            // The LF of a CR LF is skipped here, or the pair would come out as two breaks.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

MemoLines MemoLines::of(QStringView text)
{
    MemoLines lines;
    lines.scan(text);
    lines.finish();
    return lines;
}

void MemoLines::scan(QStringView piece)
{
    const QChar *data = piece.data();
    for (qsizetype j = 0; j < piece.size(); ++j) {
        const char16_t c = data[j].unicode();
        const qsizetype at = m_size + j;
        // The flag outlives a piece, so a CR LF split between two pieces is still one break: "a"
        // CR, then LF "b", gives starts 0 and 3.
        if (m_afterCR) {
            m_afterCR = false;
            if (c == u'\n') { // the second half of CR LF
                m_lineStart = at + 1;
                continue;
            }
        }
        if (c != u'\r' && c != u'\n')
            continue;
        addLine(at);
        m_lineStart = at + 1;
        m_afterCR = c == u'\r';
    }
    m_size += piece.size();
}

void MemoLines::finish()
{
    // A text that ends with a break gets no extra empty line, and an empty text has no lines.
    if (m_lineStart < m_size)
        addLine(m_size);
    m_lineStart = m_size;
}

void MemoLines::addLine(qsizetype end)
{
    const qsizetype length = end - m_lineStart;
    m_starts.append(m_lineStart);
    m_lengths.append(int(length));
    if (length > m_longest) {
        m_longest = length;
        m_longestStart = m_lineStart;
    }
}

QString MemoAddLine(const QString &memoText, const QString &line)
{
    QString text = memoText;
    MemoAppendLine(text, [&line](QString &out) { out += line; });
    return text;
}

void WriteMemoTextFile(const QString &path, const QString &memoText)
{
    WholeFileWriter file(path);
    // Encoded in pieces: a long report needs no second copy of itself in memory.
    constexpr qsizetype Piece = 1 << 16;
    // The encoder keeps its state between calls, so a surrogate pair cut at the edge of a piece is
    // still joined.
    QStringEncoder encoder(QStringEncoder::System);
    for (qsizetype at = 0; at < memoText.size(); at += Piece)
        file.write(encoder.encode(QStringView(memoText).mid(at, Piece)));
    file.commit();
}
