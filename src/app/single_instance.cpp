#include "app/single_instance.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

QString SingleInstanceLockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/Vellumsky.lock");
#ifdef Q_OS_WIN
    return QDir::tempPath() + QStringLiteral("/Vellumsky.lock");
#else
    return QDir::tempPath() + QStringLiteral("/Vellumsky-%1.lock").arg(getuid());
#endif
}

bool AcquireSingleInstanceLock()
{
#ifdef Q_OS_WIN
    // Held for the whole run; the system releases it when the process ends.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Vellumsky");
    return WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT;
#else
    const QByteArray path = QFile::encodeName(SingleInstanceLockPath());
    // Deliberately never closed: the kernel holds the lock until the process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
#endif
}
