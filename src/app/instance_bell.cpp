/*
 * Lets a second start ask the running instance to show itself, through a one-line exchange over a
 * local socket. The server lives in a thread of its own, so it answers while the thread that made
 * the bell is busy. The caller sends "raise", the bell emits rung() and replies "raised", and the
 * caller takes that reply as success.
 */
#include "app/instance_bell.h"

#include "app/single_instance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

// The server gets no parent, since an object with a parent cannot be moved to another thread; the
// thread's finish deletes it instead.
InstanceBell::InstanceBell(QObject *parent) : QObject(parent), m_server(new QLocalServer)
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->moveToThread(&m_thread);
    // Answered in the bell's thread; the raise itself is queued to the window's.
    connect(m_server, &QLocalServer::newConnection, m_server, [this] {
        while (QLocalSocket *caller = m_server->nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            connect(caller, &QLocalSocket::readyRead, caller, [this, caller] {
                // A line may arrive in pieces; the next readyRead tries again.
                if (!caller->canReadLine())
                    return;
                if (caller->readLine().trimmed() == "raise") {
                    emit rung();
                    caller->write("raised\n");
                    caller->flush();
                }
                caller->disconnectFromServer();
            });
        }
    });
    connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

InstanceBell::~InstanceBell()
{
    m_thread.quit();
    m_thread.wait();
}

bool InstanceBell::listen(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The call blocks until the bell's thread has run it, which keeps the captured references
    // valid; made from that thread itself, it would deadlock.
    bool listening = false;
    // Only the holder of the lock gets here: a socket left at the path is a killed instance's.
    QMetaObject::invokeMethod(
        m_server,
        [&] {
            QLocalServer::removeServer(path);
            listening = m_server->listen(path);
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

bool RingRunningInstance(const QString &path, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    // The running instance may still be starting: it listens once its window is made.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(200))
            break;
        // Checked only after a failed try, so even a timeout of 0 makes one attempt.
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    socket.write("raise\n");
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine().trimmed() == "raised";
}

QString InstanceBellPath()
{
    QString path = SingleInstanceLockPath();
    if (path.isEmpty())
        return path;
    // For example, "x.lock" becomes "x.bell".
    path.chop(int(QStringLiteral(".lock").size()));
    return path + QStringLiteral(".bell");
}
