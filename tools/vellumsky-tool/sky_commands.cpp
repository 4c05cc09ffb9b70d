/*
 * Works on the sky positions of stored trails: sky prints or fills them, associate names a shower
 * for each trail, and radiants searches them for common points of origin. The last two convert
 * each row's stored time to UT through the observer settings and need both trail ends; associate
 * still lists a row lacking either, while radiants leaves it out. Output is CSV, with the fill
 * tally on standard error.
 */
#include "commands.h"
#include "tool_support.h"

#include "common/errors.h"
#include "observations/observer_settings.h"
#include "observations/sky_rows.h"
#include "sky/association.h"
#include "sky/radiant_report.h"
#include "sky/radiant_search.h"

#include <QCommandLineParser>
#include <cstdio>
#include <memory>

namespace tool {

// Has three modes: print what is stored, show what filling would compute, or compute and store it.
int sky(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption fill("fill", "Fill the sky positions of rows stored without them");
    const QCommandLineOption projection("projection", "The projection file the rows were drawn on", "file");
    const QCommandLineOption write("write", "Store what --fill computes (without it, only show it)");
    parser.addOptions({fill, projection, write});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("Prints the stored trails' ends on the sky as CSV (degrees, J2000)."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    // --fill and --projection must come together, because pixels give a sky position only through
    // the projection they were drawn on. --write alone would have nothing to store.
    if (parser.isSet(fill) != parser.isSet(projection) || (parser.isSet(write) && !parser.isSet(fill)))
        return fail(QStringLiteral("--fill needs --projection FILE, and --write needs --fill"));
    ToolDatabase database(parser.positionalArguments().at(0));
    if (!parser.isSet(fill)) {
        printWhole(SkyRowsCsv(database.SkyRows()));
        return 0;
    }
    const std::shared_ptr<const ChartProjection> described = ReadChartProjectionFile(parser.value(projection));
    if (!described)
        return fail(QStringLiteral("no projection file \"%1\"").arg(parser.value(projection)));
    // A dry run does not ask for a writable database; the same flag tells FillSkyColumns whether
    // to store.
    if (parser.isSet(write))
        database.RequireWritable();
    const QList<SkyRow> filled = database.FillSkyColumns(*described, parser.isSet(write));
    printWhole(SkyRowsCsv(filled));
    std::fprintf(stderr, "vellumsky-tool: %lld row(s) %s\n", qlonglong(filled.size()),
                 parser.isSet(write) ? "filled" : "would be filled (a dry run; --write stores them)");
    return 0;
}

// Runs the stored rows through one associator, built from the shower table and the observer's
// site. An empty query name stands for every row.
int associate(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption query("query", "A saved query whose rows to take (default: every row)", "name");
    parser.addOption(query);
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("Associates each stored trail with a shower by the IMO's rules (CSV)."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString path = parser.positionalArguments().at(0);
    ToolDatabase database(path);
    const ObserverSettings s = database.Settings();
    const ShowerAssociator associator(showerTable(path), s.site);
    QString out = QStringLiteral("key,seq_no,ut,stored_name,code,distance_deg,d_deg\n");
    for (const SkyRow &t : database.SkyRows(parser.value(query))) {
        const std::optional<QDateTime> ut = s.utOfStored(t.dateTime);
        QString code, distance, d;
        // A row without both ends or without a UT is still printed, with its last three fields
        // empty, so the output has a line for each row read. A trail that matches no shower gets
        // the association's code but no distances, since those are measured against a shower.
        if (const std::optional<SkyTrailEnds> trail = t.trail(); trail && ut) {
            const Association a = associator.associate(trail->start, trail->end, *ut);
            code = a.code();
            if (a.shower) {
                distance = QString::number(a.distance, 'f', 3);
                d = QString::number(a.d, 'f', 3);
            }
        }
        // The key and number are filled in first and the texts together in one pass, so a stored
        // name containing "%5" is not taken for a place to fill.
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                   .arg(t.key)
                   .arg(t.seqNo)
                   .arg(ut ? ut->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), CsvField(t.storedName), code,
                        distance, d);
    }
    printWhole(out);
    return 0;
}

// Selects the dated trails inside the time limits, then prints the radiants found from them with
// the nearest known shower.
int radiants(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption query("query", "A saved query whose rows to take (default: every row)", "name");
    const QCommandLineOption from("from", "Only trails from this UT on (YYYY-MM-DD HH:MM[:SS])", "ut");
    const QCommandLineOption to("to", "Only trails up to this UT", "ut");
    parser.addOptions({query, from, to});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("Finds radiants from the stored trails' backward prolongations (CSV)."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    // A limit that is not valid leaves that side open in the test below.
    const QDateTime first = utBound(parser, from), last = utBound(parser, to);
    const QString path = parser.positionalArguments().at(0);
    ToolDatabase database(path);
    const ObserverSettings s = database.Settings();
    const QList<Shower> showers = showerTable(path);
    QList<DatedSkyTrail> dated;
    for (const SkyRow &t : database.SkyRows(parser.value(query))) {
        const std::optional<QDateTime> ut = s.utOfStored(t.dateTime);
        const std::optional<SkyTrailEnds> trail = t.trail();
        // Both limits are inclusive: with --to 23:00 a trail at 23:00:00 is kept and one at
        // 23:00:01 is not. A row without a UT is left out even when no limits are given.
        if (!trail || !ut || (first.isValid() && *ut < first) || (last.isValid() && *ut > last))
            continue;
        dated.append({*trail, *ut});
    }
    const RadiantReport report = MakeRadiantReport(dated, showers, 10);
    QString out = QStringLiteral("ra,dec,trails,nearest_code,nearest_distance_deg\n");
    for (qsizetype i = 0; i < report.peaks.size(); ++i) {
        const RadiantPeak &p = report.peaks[i];
        // nearest runs parallel to peaks, so the same index belongs to both. When no shower is
        // near, the code and distance fields stay empty.
        const NearestRadiant &nearest = report.nearest[i];
        out += QStringLiteral("%1,%2,%3,%4,%5\n")
                   .arg(p.position.ra, 0, 'f', 2)
                   .arg(p.position.dec, 0, 'f', 2)
                   .arg(p.trails)
                   .arg(nearest.shower ? nearest.shower->code : QString(),
                        nearest.shower ? QString::number(nearest.distance, 'f', 2) : QString());
    }
    printWhole(out);
    return 0;
}

} // namespace tool
