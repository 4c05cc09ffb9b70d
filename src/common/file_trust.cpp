/*
 * Reads a path's owner and mode and returns the first reason found; on Windows the answer is
 * always empty.
 */
#include "common/file_trust.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

QString ForeignControlOf(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return {};
#else
    struct stat st {};
    // stat follows symbolic links, so a link is judged by its target.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("owned by another user");
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("writable by every user");
    if ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid())
        return QStringLiteral("writable by a group of other users");
    return {};
#endif
}
