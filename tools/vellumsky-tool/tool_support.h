#pragma once

// What every command of the tool shares: its messages and output, its parsers, the databases it
// opens.
#include "common/errors.h"
#include "observations/database_target.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "sky/showers.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace tool {

// Writes the message to standard error after the tool's name; returns exit status 1.
int fail(const QString &message);
// Writes text to standard output whole, a NUL of stored text as the zero byte it is; raises when
// standard output cannot take it (a full disk, say).
void printWhole(const QString &text);
// A parser for one subcommand; arguments[0] is "PROGRAM COMMAND". --help prints the command's
// options under "vellumsky-tool COMMAND" and ends the program.
void parse(QCommandLineParser &parser, const QStringList &arguments, const QString &description);

// An existing observation database, opened for the tool's work as it is; closed when it goes.
class ToolDatabase : public ObservationStore {
public:
    explicit ToolDatabase(const QString &location)
    {
        const DatabaseTarget target = ParseDatabaseTarget(location);
        if (!target.isPostgreSql() && !QFileInfo(target.path).isFile())
            throw VellumError(QStringLiteral("\"%1\" is no database file").arg(location));
        Open(target, Update::None);
    }
    // Brings the schema up to date when it is older; raises what keeps it from being so.
    void bringUpToDate()
    {
        if (SchemaVersion() < ObservationSchemaVersion)
            if (const QString error = Migrate(); !error.isEmpty())
                throw VellumError(error);
    }
};

// The database a command writes observations into: a file made when missing, an empty server
// database given the tables, brought to the current schema; throws VellumError.
class ToolTarget : public ObservationStore {
public:
    explicit ToolTarget(const DatabaseTarget &to) { OpenMaking(to); }
};

// The database a command writes observations into (named `name` in its help) and --append.
QCommandLineOption addWritingTarget(QCommandLineParser &parser, const QString &name);
// An option's UT date and time, or its number within [low, high]; raises naming the option.
QDateTime utOption(const QCommandLineParser &parser, const QCommandLineOption &option);
double numberOption(const QCommandLineParser &parser, const QCommandLineOption &option, double low, double high);
// A bound given as an option's UT, or an invalid QDateTime (no bound) when the option is not set.
QDateTime utBound(const QCommandLineParser &parser, const QCommandLineOption &option);
// The shower table beside a database file (or in the working folder for a server), else the shared one.
QList<Shower> showerTable(const QString &database);

} // namespace tool
