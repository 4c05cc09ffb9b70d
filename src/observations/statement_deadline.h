#pragma once

#include <QSqlDatabase>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Bounds how long the statements run while it lives may wait for a PostgreSQL server: past the
// limit the connection's socket is shut, so a server that stopped answering (frozen, or its
// machine gone) fails the waiting statement instead of holding the window for minutes. A
// statement cut short reads as a lost connection; nothing is committed without its COMMIT being
// answered. Nothing for SQLite.
class StatementDeadline {
public:
    StatementDeadline(QSqlDatabase &db, std::chrono::milliseconds limit);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline &) = delete;
    StatementDeadline &operator=(const StatementDeadline &) = delete;

    // The limit was reached and the connection cut.
    bool expired() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false, m_expired = false;
    std::thread m_watch;
};
