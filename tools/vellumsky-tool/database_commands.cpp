/*
 * Three commands that fill an observation database: make an empty one, copy one into another, and
 * import an earlier program's Jet file. Each takes its places from positional arguments, and a
 * wrong number of them shows the help and ends with status 2. Copying and importing both write
 * through a ToolTarget and share the append option that addWritingTarget declares. Progress and
 * totals go to standard error.
 */
#include "commands.h"
#include "jet_import.h"
#include "tool_support.h"

#include "observations/observation_store.h"

#include <QCommandLineParser>
#include <cstdio>

namespace tool {

// Leaves the work to ObservationStore::Make, whose empty text means success; other text becomes
// the message given to fail.
int newDatabase(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The database file to make, or a postgresql:// URI"));
    parse(parser, arguments, QStringLiteral("Makes an empty observation database: a new file, or the tables and saved "
                                            "queries in an empty PostgreSQL database."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString error = ObservationStore::Make(ParseDatabaseTarget(parser.positionalArguments().at(0)));
    return error.isEmpty() ? 0 : fail(error);
}

// The source is set up before the target, so a source that raises an error ends the command before
// the target is touched.
int copy(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FROM"), QStringLiteral("The database to read: a file or a postgresql:// URI"));
    const QCommandLineOption append = addWritingTarget(parser, QStringLiteral("TO"));
    parse(parser, arguments, QStringLiteral("Copies every observation from one database to another."));
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);
    ToolDatabase from(parser.positionalArguments().at(0));
    const DatabaseTarget to = ParseDatabaseTarget(parser.positionalArguments().at(1));
    ToolTarget target(to);
    // CopyTo calls the function with the number of rows done so far, which gives a sign of life
    // during a long copy; the value it returns is the total.
    const qint64 copied = from.CopyTo(target, parser.isSet(append), [](qint64 done) {
        std::fprintf(stderr, "vellumsky-tool: %lld rows...\n", qlonglong(done));
    });
    std::fprintf(stderr, "vellumsky-tool: %lld observation(s) copied\n", qlonglong(copied));
    return 0;
}

// Joins ReadJetObservations, which raises an error for a damaged file, to one InsertRows call for
// all the rows.
int importJet(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("JET_FILE"), QStringLiteral("The earlier program's SkyDB.mdb (Jet 3 or Jet 4)"));
    const QCommandLineOption append = addWritingTarget(parser, QStringLiteral("DB"));
    parse(parser, arguments, QStringLiteral("Imports every observation of an earlier program's Jet (Access) database, "
                                            "values as stored, in one transaction; its saved queries are listed, not run."));
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);
    // Everything is read before anything is written.
    const JetObservations jet = ReadJetObservations(parser.positionalArguments().at(0));
    const DatabaseTarget to = ParseDatabaseTarget(parser.positionalArguments().at(1));
    ToolTarget target(to);
    const qint64 imported = target.InsertRows(jet.columns, jet.rows, parser.isSet(append));
    QString out;
    // The queries are listed after the rows are in. An empty SQL text means that none was found
    // for that name, and the listing says so instead of ending at the colon.
    for (const auto &[name, sql] : jet.queries)
        out += QStringLiteral("query %1: %2\n").arg(name, sql.isEmpty() ? QStringLiteral("(no SQL recorded)") : sql);
    printWhole(out);
    std::fprintf(stderr, "vellumsky-tool: %lld observation(s) imported; %lld saved quer%s listed, not run\n",
                 qlonglong(imported), qlonglong(jet.queries.size()), jet.queries.size() == 1 ? "y" : "ies");
    return 0;
}

} // namespace tool
