#pragma once

#include "observations/database_target.h"

#include <QString>
#include <QVariant>

class QSqlDatabase;
class QSqlQuery;

// Where SQLite and PostgreSQL answer the same question differently, in one place: the
// connection's parameters, the connecting account, a table's presence and stored name, the
// schema version's store, the key of an inserted row and the identity after keys given by hand.
// Each raises VellumError with the database's message unless it says otherwise.

// Sets the connection's parameters (the connection must use DriverName(target.dialect)).
void ConfigureConnection(QSqlDatabase &db, const DatabaseTarget &target);

// The database account whose settings apply: the server's session user, "" for a file.
QString ConnectingAccount(QSqlDatabase &db);

// Whether the database holds a table of that name (without regard to case).
bool HasTable(QSqlDatabase &db, const QString &name);

// The name a table or view is stored under, for a name typed in any case: the server keeps
// unquoted names in lower case and quoted ones as written. The typed name when none or several match.
QString StoredRelationName(QSqlDatabase &db, const QString &typed);

// The schema version the database keeps (0 for none kept), -1 when it cannot be read; and the
// statement that keeps a new one.
int StoredSchemaVersion(QSqlDatabase &db);
QString SchemaVersionStatement(SqlDialect dialect, int version);

// The key of the row the insert just made in that table (key column `key`); an insert on the
// server ends with " returning <key>" when made by InsertReturningKey.
QString InsertReturningKey(SqlDialect dialect, const QString &insert, const QString &key);
QVariant InsertedKey(QSqlDatabase &db, QSqlQuery &insert, const QString &table, const QString &key);

// After rows were inserted with their keys given, the next insert takes the key after the
// largest (SQLite's AUTOINCREMENT follows by itself).
void MoveIdentityPastKeys(QSqlDatabase &db, const QString &table, const QString &key);
