/*
 * Turns the text that names a database into a DatabaseTarget and back into text, and ties the two
 * dialects to Qt's driver names. Text that starts with neither PostgreSQL scheme is taken as a
 * file path without further reading. A URI goes through QUrl first, and its query parameters are
 * then laid over what the authority gave. A password in the user part or as a parameter ends the
 * parsing with an error, and the message for an invalid URI passes its text through the redaction
 * helpers first.
 */
#include "observations/database_target.h"

#include "common/errors.h"

#include <QDir>
#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool isUri(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

int portNumber(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw VellumError(QStringLiteral("\"%1\" is no port number").arg(text));
    return port;
}

// The password of a URI's user part, found without trusting the rest of the text: what lies
// between the first ':' after "://" and the last '@' before the query.
QString passwordPart(const QString &text)
{
    const qsizetype begin = text.indexOf(QLatin1String("://"));
    if (begin < 0)
        return {};
    qsizetype end = text.indexOf(u'?', begin + 3);
    if (end < 0)
        end = text.size();
    const qsizetype at = text.lastIndexOf(u'@', end - 1);
    if (at <= begin)
        return {};
    const qsizetype colon = text.indexOf(u':', begin + 3);
    return colon >= 0 && colon < at ? text.mid(colon + 1, at - colon - 1) : QString();
}

} // namespace

QString RedactedTargetText(const QString &text)
{
    const QString password = passwordPart(text);
    if (password.isEmpty())
        return text;
    QString redacted = text;
    redacted.replace(redacted.indexOf(u':', redacted.indexOf(QLatin1String("://")) + 3) + 1, password.size(),
                     QStringLiteral("***"));
    return redacted;
}

DatabaseTarget ParseDatabaseTarget(const QString &text)
{
    DatabaseTarget target;
    if (!isUri(text)) {
        target.path = text;
        return target;
    }
    target.dialect = SqlDialect::PostgreSQL;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        // Qt's reason repeats the text ("source was ..."): keep only the reason, and never the password.
        QString reason = url.errorString().section(u';', 0, 0);
        const QString password = passwordPart(text);
        if (!password.isEmpty())
            reason.replace(password, QStringLiteral("***"));
        throw VellumError(QStringLiteral("\"%1\" is no valid connection URI (%2)").arg(RedactedTargetText(text), reason));
    }
    const auto refusePassword = [] {
        throw VellumError(QStringLiteral("Vellumsky never takes a password in a connection: put it in libpq's password "
                                         "file (~/.pgpass) or its service file"));
    };
    if (!url.password().isEmpty())
        refusePassword();
    target.user = url.userName(QUrl::FullyDecoded);
    target.host = url.host(QUrl::FullyDecoded);
    // QUrl gives -1 when the URI names no port; the target's own default, also -1, then stays.
    if (url.port() != -1)
        target.port = url.port();
    // The path's leading '/' is no part of the name; a URI without a path leaves the database
    // empty.
    target.database = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host"))
            target.host = value;
        else if (key == QLatin1String("port"))
            target.port = portNumber(value);
        else if (key == QLatin1String("dbname"))
            target.database = value;
        else if (key == QLatin1String("user"))
            target.user = value;
        else if (key == QLatin1String("service"))
            target.service = value;
        else if (key == QLatin1String("sslmode"))
            target.sslMode = value;
        else if (key == QLatin1String("password"))
            refusePassword();
        else
            throw VellumError(QStringLiteral("The connection parameter \"%1\" is not taken here").arg(key));
    }
    return target;
}

QString DatabaseTarget::text() const
{
    if (!isPostgreSql())
        return QDir::toNativeSeparators(path);
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    QUrlQuery query;
    // A socket folder is a path, which the authority cannot hold.
    if (host.startsWith(u'/'))
        query.addQueryItem(QStringLiteral("host"), host);
    else
        url.setHost(host.isEmpty() ? QString() : host);
    if (!user.isEmpty())
        url.setUserName(user);
    if (port != -1)
        url.setPort(port);
    url.setPath(u'/' + database);
    if (!service.isEmpty())
        query.addQueryItem(QStringLiteral("service"), service);
    if (!sslMode.isEmpty())
        query.addQueryItem(QStringLiteral("sslmode"), sslMode);
    url.setQuery(query);
    QString uri = url.toString(QUrl::FullyEncoded);
    // QUrl drops the empty authority; libpq wants it.
    if (uri.startsWith(QLatin1String("postgresql:/")) && !uri.startsWith(QLatin1String("postgresql://")))
        uri.insert(12, QLatin1String("/"));
    return uri;
}

QString DriverName(SqlDialect dialect)
{
    return dialect == SqlDialect::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
}

// A driver other than QPSQL counts as SQLite.
SqlDialect DialectOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? SqlDialect::PostgreSQL : SqlDialect::SQLite;
}

