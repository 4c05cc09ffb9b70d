#pragma once

#include <QString>

class QSqlDatabase;

enum class SqlDialect { SQLite, PostgreSQL };

// Where the observations live: an SQLite file (the default) or a PostgreSQL database reached
// through libpq. It never holds a password: libpq's password file or service file does.
struct DatabaseTarget {
    SqlDialect dialect = SqlDialect::SQLite;
    QString path;      // SQLite: the file
    QString host;      // PostgreSQL: host name, or the folder of a local socket
    int port = -1;     // -1: libpq's default
    QString database;
    QString user;
    QString service;   // a service of libpq's service file
    QString sslMode;

    bool isPostgreSql() const { return dialect == SqlDialect::PostgreSQL; }
    // The URI form of a PostgreSQL target ("postgresql://user@host:port/db?service=..."),
    // the native path of a file; what messages and the settings show.
    QString text() const;
    bool operator==(const DatabaseTarget &) const = default;
};

// A "postgresql://" or "postgres://" URI (libpq's form, a socket folder as ?host=) or else a
// file path. Throws VellumError for a URI that holds a password or a parameter it cannot take.
DatabaseTarget ParseDatabaseTarget(const QString &text);

// The text of a target as messages may show it: a URI's password, if any, as "***".
QString RedactedTargetText(const QString &text);

// Qt's driver name for the dialect.
QString DriverName(SqlDialect dialect);
SqlDialect DialectOf(const QSqlDatabase &db);

