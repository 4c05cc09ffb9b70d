/*
 * Computes meteor results from stored plots and prints them as CSV: one command solves the path of
 * observations named by key, the other searches a span of time for plots that may belong together.
 * Both check their arguments before opening the database, so a mistyped key or number is reported
 * without touching it. VellumError is not caught here and passes to the caller.
 */
#include "commands.h"
#include "tool_support.h"

#include "common/whole_file.h"
#include "observations/trajectory_files.h"
#include "sky/fireball_search.h"
#include "sky/trajectory.h"

#include <QCommandLineParser>

namespace tool {

// Returns 1 for a bad or repeated key and 0 once the CSV is out; too few arguments end the program
// with status 2.
int trajectory(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption stations("stations", "Add a table of the stations: site, begin and end, range");
    const QCommandLineOption kml("kml", "Also write the trajectory as KML (path, ground track, stations)", "file");
    parser.addOptions({stations, kml});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parser.addPositionalArgument(QStringLiteral("KEY"), QStringLiteral("Two or more observations of one meteor, each "
                                                                       "from another station"),
                                 QStringLiteral("KEY KEY [KEY ...]"));
    parse(parser, arguments, QStringLiteral("The meteor's path through the atmosphere from several stations' plots, by "
                                            "the intersection of their planes (CSV)."));
    const QStringList args = parser.positionalArguments();
    // showHelp() does not return, so args[0] and at least one key exist from here on.
    if (args.size() < 2)
        parser.showHelp(2);
    QList<qint64> keys;
    for (const QString &text : args.mid(1)) {
        bool ok = false;
        const qint64 key = text.toLongLong(&ok);
        // Also refuses trailing letters, as in "12a", and numbers too large for 64 bits.
        if (!ok)
            return fail(QStringLiteral("\"%1\" is no observation key").arg(text));
        // Compares numbers, not text, so "7" and "07" count as the same observation.
        if (keys.contains(key))
            return fail(QStringLiteral("observation %1 is given twice").arg(key));
        keys.append(key);
    }
    ToolDatabase database(args[0]);
    const QList<Shower> showers = showerTable(args[0]);
    const Trajectory t = SolveTrajectory(database.Sightings(keys), &showers);
    // The file comes in addition to the CSV and is written before it, so it remains if printing
    // then fails. Keys 12 and 15 give the title "Meteor 12 15".
    if (parser.isSet(kml))
        WriteFileWhole(parser.value(kml), TrajectoryKml(t, QStringLiteral("Meteor %1").arg(args.mid(1).join(u' '))).toUtf8());
    printWhole(TrajectoryCsv(t, parser.isSet(stations)));
    return 0;
}

int fireballs(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption within("within", "Seconds the plots of one meteor may lie apart (default 60)", "seconds", "60");
    const QCommandLineOption from("from", "Plots from this UT on (YYYY-MM-DD HH:MM[:SS])", "ut");
    const QCommandLineOption to("to", "Plots up to this UT", "ut");
    parser.addOptions({within, from, to});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("Finds groups of plots from different stations that may show one meteor: "
                                            "close in time, their planes meeting 20 to 200 km high in front of every "
                                            "station (CSV)."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    // Without --within, value() yields the declared default "60", which passes through the same
    // check. The range runs from 0 to one day in seconds.
    const double seconds = numberOption(parser, within, 0, 86400);
    // Either end may be left open on its own; with neither option set, both are invalid and the
    // search has no time limits.
    const QDateTime start = utBound(parser, from), end = utBound(parser, to);
    ToolDatabase database(parser.positionalArguments().at(0));
    printWhole(FireballsCsv(FindFireballs(database.SightingsBetween(start, end), seconds)));
    return 0;
}

} // namespace tool
