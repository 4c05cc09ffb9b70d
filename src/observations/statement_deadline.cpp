#include "observations/statement_deadline.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sys/socket.h>

StatementDeadline::StatementDeadline(QSqlDatabase &db, std::chrono::milliseconds limit)
{
    if (db.driverName() != QLatin1String("QPSQL") || !db.isOpen())
        return;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by its typedef or by its struct, depending on how it was registered.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return;
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    const int socket = connection ? PQsocket(connection) : -1;
    if (socket < 0)
        return;
    m_watch = std::thread([this, socket, limit] {
        std::unique_lock lock(m_mutex);
        if (m_finished.wait_for(lock, limit, [this] { return m_done; }))
            return;
        m_expired = true;
        ::shutdown(socket, SHUT_RDWR); // the blocked read returns; the socket stays libpq's to close
    });
}

StatementDeadline::~StatementDeadline()
{
    if (!m_watch.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_finished.notify_all();
    m_watch.join();
}

bool StatementDeadline::expired() const
{
    std::lock_guard lock(m_mutex);
    return m_expired;
}
