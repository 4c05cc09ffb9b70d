/*
 * Replaces files by writing the new bytes under a temporary name and renaming that over the
 * target. For one file, WholeFileWriter opens in its constructor, takes any number of writes and
 * changes the target only in commit(), which must come last. WriteFilesTogether works in two
 * passes: the first stages and syncs every file, the second renames them in list order and can
 * undo the renames already made.
 */
#include "common/whole_file.h"

#include "common/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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
    // Cancelled before the throw, so that the target is not replaced by partial content.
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

void WriteFilesTogether(const QList<std::pair<QString, QByteArray>> &files)
{
    // A name that is not empty marks a file still to be deleted by removeTemporaries, so each name
    // is cleared once its file has moved.
    struct Staged {
        QString path, temporary, previous; // previous: a second name of the file replaced
    };
    QList<Staged> staged;
    auto removeTemporaries = [&] {
        for (const Staged &s : staged) {
            if (!s.temporary.isEmpty())
                QFile::remove(s.temporary);
            if (!s.previous.isEmpty())
                QFile::remove(s.previous);
        }
    };
    // Cleans up and returns the error, which the caller throws.
    auto cannotCreate = [&](const QString &path, const QString &reason) {
        removeTemporaries();
        return VellumError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
    };
    for (const auto &[path, bytes] : files) {
        const QFileInfo info(path);
        if (info.isSymLink())
            throw cannotCreate(path, QStringLiteral("The file is a symbolic link"));
        if (info.exists() && !info.isFile())
            throw cannotCreate(path, QStringLiteral("Not a regular file"));
        // A rename needs write permission on the folder, not on the file, so without this check a
        // read-only file would be replaced.
        if (info.exists() && !info.isWritable())
            throw cannotCreate(path, QStringLiteral("The file is read-only"));
        // The same folder means the same file system, which both rename and link need.
        QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        // The file must outlive this pass of the loop; removeTemporaries takes over its deletion.
        file.setAutoRemove(false);
        if (!file.open())
            throw cannotCreate(path, file.errorString());
        // Listed before the write, so that a failed write is cleaned up too.
        staged.append({path, file.fileName(), QString()});
        // The bytes are synced before any rename, so a crash afterwards does not leave the
        // target's name on unwritten data.
        const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0
                             && file.error() == QFileDevice::NoError;
        file.close();
        // The rename carries the temporary file's permissions along, so those of the old file are
        // copied first.
        file.setPermissions(info.exists() ? info.permissions()
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                                | QFile::ReadGroup | QFile::ReadOther);
        if (!written) {
            removeTemporaries();
            throw VellumError(QStringLiteral("Stream write error while writing \"%1\"").arg(QDir::toNativeSeparators(path)));
        }
    }
    // Each replaced file keeps a second name until all are in place, to be put back through it.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        const QByteArray path = QFile::encodeName(s.path);
        QString reason;
        if (QFileInfo::exists(s.path)) {
            const QString previous = s.temporary + QStringLiteral(".previous");
            // The link must come before the rename, which takes the old file's only known name
            // away.
            if (::link(path.constData(), QFile::encodeName(previous).constData()) == 0)
                s.previous = previous;
            else
                reason = QString::fromLocal8Bit(std::strerror(errno));
        }
        if (reason.isEmpty() && std::rename(QFile::encodeName(s.temporary).constData(), path.constData()) != 0)
            reason = QString::fromLocal8Bit(std::strerror(errno));
        if (!reason.isEmpty()) {
            // When the third file fails, i is 2 and files 1 and 0 are undone in that order. Going
            // backwards also suits a path listed twice: the later replacement is undone before the
            // earlier one.
            for (qsizetype j = i - 1; j >= 0; --j) {
                if (!staged[j].previous.isEmpty()
                    && std::rename(QFile::encodeName(staged[j].previous).constData(), QFile::encodeName(staged[j].path).constData()) == 0)
                    staged[j].previous.clear();
                else if (staged[j].previous.isEmpty())
                    QFile::remove(staged[j].path); // it did not exist before
                staged[j].temporary.clear();
            }
            // This file was not renamed, so its target is untouched and only its extra names are
            // deleted.
            throw cannotCreate(s.path, reason);
        }
        s.temporary.clear();
    }
    // After success only the second names are left, and the old contents go with them.
    removeTemporaries();
}
