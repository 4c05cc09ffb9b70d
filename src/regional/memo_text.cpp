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

QString MemoAddLine(const QString &memoText, const QString &line)
{
    QString text = memoText;
    MemoAppendLine(text, [&line](QString &out) { out += line; });
    return text;
}

namespace {

// Opens the temporary file beside the target; a folder we cannot write to refuses it.
void openWhole(QSaveFile &file, const QString &path)
{
    if (!file.open(QIODevice::WriteOnly)) {
        throw VellumError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

[[noreturn]] void writeFailed(QSaveFile &file)
{
    file.cancelWriting();
    throw VellumError(QStringLiteral("Stream write error"));
}

} // namespace

void WriteFileWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    openWhole(file, path);
    if (file.write(bytes) != bytes.size() || !file.commit())
        writeFailed(file);
}

void WriteMemoTextFile(const QString &path, const QString &memoText)
{
    QSaveFile file(path);
    openWhole(file, path);
    // Encoded in pieces: a long report needs no second copy of itself in memory.
    constexpr qsizetype Piece = 1 << 16;
    QStringEncoder encoder(QStringEncoder::System);
    for (qsizetype at = 0; at < memoText.size(); at += Piece) {
        const QByteArray bytes = encoder.encode(QStringView(memoText).mid(at, Piece));
        if (file.write(bytes) != bytes.size())
            writeFailed(file);
    }
    if (!file.commit())
        writeFailed(file);
}
