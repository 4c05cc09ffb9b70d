#include "app/single_instance.h"

#include <QFile>
#include <QStandardPaths>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString SingleInstanceLockPath()
{
    // Qt checks that the runtime folder is the user's own and private (0700), and makes a
    // private one when XDG_RUNTIME_DIR is unset; a shared temporary folder is never used.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/Vellumsky.lock");
}

bool AcquireSingleInstanceLock()
{
#ifdef Q_OS_WIN
    // Held for the whole run; the system releases it when the process ends.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Vellumsky");
    return WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT;
#else
    const QString lockPath = SingleInstanceLockPath();
    if (lockPath.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(lockPath);
    // Deliberately never closed: the kernel holds the lock until the process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    // Only a lock file of this user's, writable by no one else, may stop a start.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))
        || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "Vellumsky: ignoring the lock file %s: it is not this user's own\n", path.constData());
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
#endif
}
