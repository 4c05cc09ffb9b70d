// Freezes the shared test server: run alone (RUN_SERIAL), the other tests use the same server.
#include "support/test_database.h"
#include "support/test_support.h"
#include "ui_form1.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

// The test server's postmaster and every process it started, from its folder's postmaster.pid.
QList<pid_t> serverProcesses()
{
    // The connection URI carries the server's folder in its host parameter, and the data directory
    // lies below it.
    const QString folder = QUrlQuery(QUrl(PostgresServerUri())).queryItemValue("host");
    const QByteArray pidFile = readFileBytes(folder + "/data/postmaster.pid");
    // The first line of postmaster.pid is the postmaster's process id.
    const pid_t postmaster = pid_t(pidFile.split('\n').value(0).toInt());
    QList<pid_t> pids{postmaster};
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // Only the entries of /proc with numeric names are processes; names such as "self" are
        // passed over.
        if (!number)
            continue;
        // In a line like "PPid: 1234" mid(5) drops the label and trimmed the blank after it.
        // PostgreSQL's server processes are direct children of the postmaster, so one level is
        // enough.
        for (const QByteArray &line : readFileBytes("/proc/" + entry + "/status").split('\n'))
            if (line.startsWith("PPid:") && pid_t(line.mid(5).trimmed().toInt()) == postmaster)
                pids.append(pid);
    }
    return pids;
}

// Stops the server (SIGSTOP, as a hung machine would) until thawed; thaws by itself after two
// minutes, so that a failing test never leaves it frozen.
class FrozenServer {
public:
    FrozenServer() : m_pids(serverProcesses())
    {
        // A stopped process keeps its sockets open, so a client meets silence instead of a closed
        // connection.
        for (pid_t pid : m_pids)
            ::kill(pid, SIGSTOP);
        m_safety = std::thread([this] {
            std::unique_lock lock(m_mutex);
            // Early wake-ups don't end the wait: it gives false only if two minutes pass with
            // m_thawed still unset.
            if (!m_cv.wait_for(lock, std::chrono::minutes(2), [this] { return m_thawed; })) {
                m_thawedBySafety = true;
                for (pid_t pid : m_pids)
                    ::kill(pid, SIGCONT);
            }
        });
    }
    ~FrozenServer() { thaw(); }
    // Can be called again, as the destructor does: once the thread is joined, only SIGCONT is
    // sent, which does nothing to a running process. The lock is released before join because the
    // waiting thread needs the mutex to finish.
    void thaw()
    {
        if (m_safety.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_thawed = true;
            }
            m_cv.notify_all();
            m_safety.join();
        }
        for (pid_t pid : m_pids)
            ::kill(pid, SIGCONT);
    }
    // The test got its answer while the server was still stopped.
    bool stillFrozen()
    {
        std::lock_guard lock(m_mutex);
        return !m_thawed && !m_thawedBySafety;
    }
    int processes() const { return int(m_pids.size()); }

private:
    QList<pid_t> m_pids;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_thawed = false, m_thawedBySafety = false;
    std::thread m_safety;
};

} // namespace

TEST(FrozenServer, ASaveEndsWithTheNotSavedMessageWhileTheServerIsFrozen)
{
    TestDatabase shared(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(shared);
    // Set only while the window opens, so that windows opened later don't pick it up.
    QSettings().setValue("database/shared", shared.location());
    ProgramFolder folder(601, 401, true, false);
    auto form = openWindow(folder);
    QSettings().remove("database/shared");
    // Shows that saving works before the freeze, and leaves the row with the empty comment
    // expected at the end.
    markAndSave(*form, QPoint(40, 50), QPoint(200, 90));
    ASSERT_EQ(form->StatusText(), "Saved Successfully.") << form->Memo2Text().toStdString();

    markAndFillEntry(*form, QPoint(60, 70), QPoint(220, 110), "typed while the server hung", "3");
    Ui::TForm1 &u = *form->ui();
    {
        FrozenServer frozen;
        // The postmaster and at least one child.
        ASSERT_GE(frozen.processes(), 2);
        QTest::mouseClick(u.btn1, Qt::LeftButton);
        // A Save that waited for an answer would return only after the two-minute thaw, and this
        // would be false.
        EXPECT_TRUE(frozen.stillFrozen()) << "the Save waited for the server to come back";
        EXPECT_TRUE(form->Memo2Text().contains("not saved")) << form->Memo2Text().toStdString();
        EXPECT_NE(form->StatusText(), "Saved Successfully.");
        EXPECT_TRUE(u.grp1->isVisible()) << "the entry panel stays open";
        EXPECT_EQ(u.Memo1->toPlainText(), "typed while the server hung");
    }
    // Thawed: the next Save stores the observation, once.
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    EXPECT_EQ(form->StatusText(), "Saved Successfully.") << form->Memo2Text().toStdString();
    // A frozen insert that was carried out after the thaw would show here as a third row.
    EXPECT_EQ(shared.rows("select ob_comment from OB_StarShow order by ob_id"),
              (QList<QStringList>{{""}, {"typed while the server hung"}}));
}
