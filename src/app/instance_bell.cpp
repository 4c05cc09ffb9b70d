#include "app/instance_bell.h"

#include "app/single_instance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

InstanceBell::InstanceBell(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *caller = m_server->nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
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
}

bool InstanceBell::listen(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Only the holder of the lock gets here: a socket left at the path is a killed instance's.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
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
    path.chop(int(QStringLiteral(".lock").size()));
    return path + QStringLiteral(".bell");
}
