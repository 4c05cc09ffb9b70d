#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// The running instance listens on a socket in the user's private runtime folder, beside its lock;
// a second start rings it, and the window comes to the front.
class InstanceBell : public QObject {
    Q_OBJECT
public:
    explicit InstanceBell(QObject *parent = nullptr);
    // Listens at the path (a stale socket of a killed instance is replaced); false when it cannot.
    bool listen(const QString &path);

signals:
    void rung();

private:
    QLocalServer *m_server;
};

// Asks the instance listening at the path to show its window; true when it answered.
bool RingRunningInstance(const QString &path, int timeoutMs = 10000);

// The bell's socket beside the lock file; empty without a private runtime folder.
QString InstanceBellPath();
