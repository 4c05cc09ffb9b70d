#include "regional/memo_text.h"

#include "common/errors.h"

#include <QDir>
#include <QSaveFile>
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

void MemoAppendLine(QString &memoText, const QString &line)
{
    if (memoText.isEmpty() || memoText.endsWith(u'\n') || memoText.endsWith(u'\r')) {
        memoText += line;
        memoText += QStringLiteral("\r\n");
    } else {
        memoText += QStringLiteral("\r\n");
        memoText += line;
    }
}

QString MemoAddLine(const QString &memoText, const QString &line)
{
    QString text = memoText;
    MemoAppendLine(text, line);
    return text;
}

void WriteFileWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // A folder we cannot write to cannot hold the temporary file either.
    if (!file.open(QIODevice::WriteOnly)) {
        throw VellumError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        throw VellumError(QStringLiteral("Stream write error"));
    }
}

void WriteMemoTextFile(const QString &path, const QString &memoText)
{
    QStringEncoder encoder(QStringEncoder::System);
    WriteFileWhole(path, encoder.encode(memoText));
}
