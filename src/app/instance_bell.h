#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class QLocalServer;

// The running instance listens on a socket in the user's private runtime folder, beside its lock;
// a second start rings it, and the window comes to the front. The bell answers from a thread of
// its own, at once, even while the window is busy (inside a Save that waits for a locked
// database, say); the window comes up when it is free.
class InstanceBell : public QObject {
    Q_OBJECT
public:
    explicit InstanceBell(QObject *parent = nullptr);
    ~InstanceBell() override;
    // Listens at the path (a stale socket of a killed instance is replaced); false when it cannot.
    bool listen(const QString &path);

signals:
    void rung();

private:
    QThread m_thread;
    QLocalServer *m_server; // lives in m_thread
};

// Asks the instance listening at the path to show its window; true when it answered.
bool RingRunningInstance(const QString &path, int timeoutMs = 10000);

// The bell's socket beside the lock file; empty without a private runtime folder.
QString InstanceBellPath();
