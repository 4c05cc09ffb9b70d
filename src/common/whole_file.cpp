#include "common/whole_file.h"

#include "common/errors.h"

#include <QDir>
#include <QFileInfo>

WholeFileWriter::WholeFileWriter(const QString &path) : m_file(path)
{
    // The program writes only into its own folder: a link would carry the write elsewhere.
    const QFileInfo info(path);
    QString reason;
    if (info.isSymLink())
        reason = QStringLiteral("The file is a symbolic link");
    else if (info.exists() && !info.isFile())
        reason = QStringLiteral("Not a regular file");
    else if (!m_file.open(QIODevice::WriteOnly))
        reason = m_file.errorString();
    if (!reason.isEmpty())
        throw VellumError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
}

void WholeFileWriter::failed()
{
    m_file.cancelWriting();
    throw VellumError(QStringLiteral("Stream write error"));
}

void WholeFileWriter::write(const QByteArray &bytes)
{
    if (m_file.write(bytes) != bytes.size())
        failed();
}

void WholeFileWriter::commit()
{
    // commit() renames even when its own flush failed (a full disk): check the flush first.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError || !m_file.commit())
        failed();
}

void WriteFileWhole(const QString &path, const QByteArray &bytes)
{
    WholeFileWriter file(path);
    file.write(bytes);
    file.commit();
}
