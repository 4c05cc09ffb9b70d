#include "app/single_instance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// True while some process holds the lock file.
bool lockHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        lockPath = runtime.path() + "/Vellumsky.lock";
    }
    void start(QProcess &p)
    {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELLUMSKY_BINARY), {});
        ASSERT_TRUE(p.waitForStarted());
    }
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QString lockPath;
};

} // namespace

TEST_F(SingleInstance, SecondStartEndsAtOnceAndAKilledInstanceLeavesNoLock)
{
    QProcess first;
    start(first);
    ASSERT_TRUE(waitFor([&] { return lockHeld(lockPath); })) << "the first instance never took the lock";

    QProcess second;
    start(second);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), "");
    EXPECT_EQ(first.state(), QProcess::Running) << "the running instance is left alone";

    first.kill(); // SIGKILL: nothing is released by the program itself
    first.waitForFinished();
    EXPECT_FALSE(lockHeld(lockPath));

    QProcess third;
    start(third);
    EXPECT_FALSE(third.waitForFinished(1500)) << "a start after a killed instance runs normally";
    EXPECT_TRUE(lockHeld(lockPath));
    third.kill();
    third.waitForFinished();
}

TEST(SingleInstanceLock, FollowsTheRuntimeFolder)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(SingleInstanceLockPath(), runtime.path() + "/Vellumsky.lock");
    EXPECT_TRUE(AcquireSingleInstanceLock());
    EXPECT_TRUE(lockHeld(SingleInstanceLockPath()));
}
