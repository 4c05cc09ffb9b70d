/*
 * Starts the built program as a child process, and calls its lock and bell functions directly, to
 * check that one instance runs per runtime folder. The first start takes a flock on
 * Vellumsky.lock; a later one finds it held, rings the running instance and ends with code 0. The
 * fixture gives the children temporary runtime and data folders, so they meet each other and no
 * instance of the user's. It also serves the tests of start-up under a file size limit and from an
 * installed layout.
 */
#include "app/instance_bell.h"
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

// True while some process holds the lock file.
bool lockHeld(const QString &path)
{
    // Opened without O_CREAT: a missing file means that nobody holds the lock, and the probe must
    // not make one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A flock conflicts between separate opens even within one process, so this also sees a lock
    // taken by the test itself. If the lock was free, the probe holds it until the close below.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Asks the condition at least once, then every 20 ms until the time is up. No Qt events are
// handled meanwhile, so the condition must not depend on this thread's event loop.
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
        env.insert("XDG_DATA_HOME", dataHome.path());
        // Lets the children open their window without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        lockPath = runtime.path() + "/Vellumsky.lock";
    }
    // Returns once the process exists, which may be before it has the lock; a test that needs the
    // lock waits for it with waitFor.
    void start(QProcess &p)
    {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELLUMSKY_BINARY), {});
        ASSERT_TRUE(p.waitForStarted());
    }
    QTemporaryDir runtime, dataHome;
    QProcessEnvironment env;
    QString lockPath;
};

} // namespace

TEST_F(SingleInstance, SecondStartEndsAtOnceAndAKilledInstanceLeavesNoLock)
{
    QProcess first;
    start(first);
    // Without this wait the second process could take the lock first and the roles would be
    // swapped.
    ASSERT_TRUE(waitFor([&] { return lockHeld(lockPath); })) << "the first instance never took the lock";

    QProcess second;
    start(second);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), "");
    EXPECT_EQ(second.readAllStandardError(), "vellumsky: already running; its window is brought to the front\n")
        << "the running window answered the second start";
    EXPECT_EQ(first.state(), QProcess::Running) << "the running instance is left alone";

    first.kill(); // SIGKILL: nothing is released by the program itself
    // The kernel drops the flock when the dead process's descriptors are closed, so its end has to
    // be awaited before the lock is probed.
    first.waitForFinished();
    EXPECT_FALSE(lockHeld(lockPath));

    QProcess third;
    start(third);
    // A start that finds the lock held ends at once; still running after 1.5 seconds means that
    // this one was let in.
    EXPECT_FALSE(third.waitForFinished(1500)) << "a start after a killed instance runs normally";
    EXPECT_TRUE(lockHeld(lockPath));
    third.kill();
    third.waitForFinished();
}

TEST(SingleInstanceLock, FollowsTheRuntimeFolder)
{
    QTemporaryDir runtime;
    // Changes this process's own environment, since the functions are called here and not in a
    // child.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(SingleInstanceLockPath(), runtime.path() + "/Vellumsky.lock");
    EXPECT_TRUE(AcquireSingleInstanceLock());
    EXPECT_TRUE(lockHeld(SingleInstanceLockPath()));
}

TEST_F(SingleInstance, AFileSizeLimitMakesWritesFailInsteadOfEndingTheProgram)
{
    // A program folder of its own whose chart is no bitmap: start-up logs the error, and that
    // log write is larger than the limit.
    QTemporaryDir folder;
    const QString binary = folder.filePath("vellumsky");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELLUMSKY_BINARY), binary));
    QFile chart(folder.filePath("SkyChart.BMP"));
    ASSERT_TRUE(chart.open(QIODevice::WriteOnly));
    chart.write("no bitmap");
    chart.close();
    QFile database(folder.filePath("SkyDB.mdb"));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.close();

    QProcess p;
    p.setProcessEnvironment(env);
    // Runs in the child between fork and exec, so the limit binds the program and not the test.
    p.setChildProcessModifier([] {
        // Soft and hard limit are both 8 bytes. Writing beyond them raises SIGXFSZ, which ends a
        // process by default; the program has to survive it and see a failed write.
        rlimit small{8, 8};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    // The peek in the loop below reads the current channel, which would otherwise be standard
    // output.
    p.setReadChannel(QProcess::StandardError);
    p.start(binary, {});
    ASSERT_TRUE(p.waitForStarted());
    // The log write fails: its error and the original message go to standard error.
    EXPECT_TRUE(waitFor([&] {
        // Takes in the child's output, as waitFor runs no event loop. The peek leaves the bytes in
        // place for readAllStandardError, and a child that has ended stops the wait early.
        p.waitForReadyRead(100);
        return p.state() != QProcess::Running || p.peek(1 << 16).contains("Bitmap image is not valid");
    }));
    EXPECT_EQ(p.state(), QProcess::Running) << "ended by signal " << p.exitCode();
    const QByteArray errors = p.readAllStandardError();
    EXPECT_TRUE(errors.contains("Bitmap image is not valid")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Stream write error")) << errors.toStdString();
    p.kill();
    p.waitForFinished();
}

TEST_F(SingleInstance, ProgramWithoutDataBesideItRunsWithItsDataInTheUserFolder)
{
    // The install layout: bin/vellumsky and share/vellumsky/ with the default chart.
    QTemporaryDir root;
    const QString built = QFileInfo(QStringLiteral(VELLUMSKY_BINARY)).path();
    ASSERT_TRUE(QDir().mkpath(root.path() + "/bin") && QDir().mkpath(root.path() + "/share/vellumsky"));
    ASSERT_TRUE(QFile::copy(VELLUMSKY_BINARY, root.path() + "/bin/vellumsky"));
    for (const char *name : {"SkyChart.BMP", "SkyChart.projection"})
        ASSERT_TRUE(QFile::copy(built + "/../share/vellumsky/" + name, root.path() + "/share/vellumsky/" + name)) << name;

    const QString data = dataHome.path() + "/Vellumsky";
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(root.path() + "/bin/vellumsky", {});
    ASSERT_TRUE(p.waitForStarted());
    // The database is the sign that the data folder is ready; the chart checks below rely on the
    // chart being there by then.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(data + "/SkyDB.mdb"); })) << "the data folder was not made";
    EXPECT_EQ(readFile(data + "/SkyChart.BMP"), readFile(root.path() + "/share/vellumsky/SkyChart.BMP"));
    EXPECT_TRUE(QFile::exists(data + "/SkyChart.projection"));
    EXPECT_FALSE(QFile::exists(root.path() + "/bin/SkyDB.mdb")) << "nothing in the program's folder";
    EXPECT_FALSE(p.waitForFinished(1000)) << "the window stays open";
    p.kill();
    p.waitForFinished();
}

TEST(SingleInstanceLock, AFileOfAnotherOwnerOrWritableByOthersStopsNothing)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString path = SingleInstanceLockPath();
    ASSERT_EQ(path, runtime.path() + "/Vellumsky.lock");
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A new file each time, so the first attempt's mode does not carry over into the second.
        QFile::remove(path);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        if (attempt == 0) {
            // Set by fchmod because the umask would take write bits out of the mode given to open.
            ASSERT_EQ(::fchmod(fd, 0666), 0);
        } else {
            if (geteuid() != 0)
                break; // only root can give a file away
            ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
        }
        // The test holds the lock through its own descriptor, so the call below can succeed only
        // by not taking this file as proof of a running instance.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "someone else holds it";
        EXPECT_TRUE(AcquireSingleInstanceLock()) << "attempt " << attempt;
        ::close(fd);
    }
}

// The bell answers a second start at once while the window's thread is busy (a Save waiting for
// a locked database); the window is raised once it is free.
TEST(InstanceBellAnswer, ASecondStartIsAnsweredWhileTheWindowIsBusy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bell");
    InstanceBell bell;
    ASSERT_TRUE(bell.listen(path));
    int rungs = 0;
    // With qApp as the context, a signal from another thread is queued for this one, so rungs is
    // counted on this thread alone.
    QObject::connect(&bell, &InstanceBell::rung, qApp, [&rungs] { ++rungs; });
    bool answered = false;
    qint64 answeredAfter = -1;
    // Plays the second process. Its results are read only after the join, so they need no lock.
    std::thread second([&] {
        QElapsedTimer t;
        t.start();
        answered = RingRunningInstance(path, 10000);
        answeredAfter = t.elapsed();
    });
    // The window's thread is busy for three seconds and sees no events meanwhile.
    QThread::sleep(3);
    second.join();
    EXPECT_TRUE(answered);
    // 2500 ms lies below the 3000 ms sleep: an answer that needed this thread's event loop could
    // not come in time.
    EXPECT_LT(answeredAfter, 2500) << "answered while the window was busy";
    EXPECT_EQ(rungs, 0) << "the raise waits for the window";
    QCoreApplication::processEvents();
    EXPECT_EQ(rungs, 1);
}
