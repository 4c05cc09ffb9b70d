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
    QStringEncoder encoder(QStringEncoder::System);
    for (qsizetype at = 0; at < memoText.size(); at += Piece)
        file.write(encoder.encode(QStringView(memoText).mid(at, Piece)));
    file.commit();
}
