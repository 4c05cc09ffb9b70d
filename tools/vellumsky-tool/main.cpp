// vellumsky-tool: the command-line companion of Vellumsky, one subcommand per job.
#include "chart/app_icon.h"
#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "common/quiet_messages.h"
#include "jet_import.h"
#include "observations/corrections.h"
#include "observations/database_copy.h"
#include "observations/imo_report.h"
#include "observations/period_rules.h"
#include "observations/sessions.h"
#include "observations/zhr.h"
#include "observations/schema.h"
#include "observations/sky_rows.h"
#include "observations/observation_store.h"
#include "observations/observer_settings.h"
#include "observations/data_folder.h"
#include "observations/trajectory_files.h"
#include "common/whole_file.h"
#include "sky/fireball_search.h"
#include "sky/trajectory.h"
#include "sky/association.h"
#include "sky/radiant_report.h"
#include "sky/radiant_search.h"
#include "sky/gnomonic_projection.h"
#include "skychart/star_chart.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "vellumsky-tool: %s\n", qPrintable(message));
    return 1;
}

// Writes text to standard output whole, a NUL of stored text as the zero byte it is; raises when
// standard output cannot take it (a full disk, say).
void printWhole(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw VellumError(QStringLiteral("cannot write to standard output"));
}

// A parser for one subcommand; arguments[0] is "PROGRAM COMMAND". --help prints the command's
// options under "vellumsky-tool COMMAND" and ends the program.
void parse(QCommandLineParser &parser, const QStringList &arguments, const QString &description)
{
    parser.setApplicationDescription(description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    parser.process(arguments);
    if (parser.isSet(help)) {
        QStringList lines = parser.helpText().split(u'\n');
        const QString command = arguments.value(0).section(u' ', -1);
        const qsizetype options = lines.value(0).indexOf(QLatin1String(" [options]"));
        if (options > 0)
            lines[0] = QStringLiteral("Usage: vellumsky-tool ") + command + lines[0].mid(options);
        std::fputs(qPrintable(lines.join(u'\n')), stdout);
        std::exit(0);
    }
}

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

int chart(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption ra("ra", "Centre right ascension, degrees", "deg", "48");
    const QCommandLineOption dec("dec", "Centre declination, degrees", "deg", "58");
    const QCommandLineOption field("field", "Field across the width, degrees", "deg", "60");
    const QCommandLineOption width("width", "Width, pixels", "px", "2400");
    const QCommandLineOption height("height", "Height, pixels", "px", "1700");
    const QCommandLineOption stars("stars", "Bright Star Catalogue file", "path", DefaultStarCatalogue);
    const QCommandLineOption arcs("arcs", "Constellation outlines file", "path", DefaultConstellationArcs);
    const QCommandLineOption out("out", "Chart bitmap to write (its .projection file beside it)", "path", "SkyChart.BMP");
    parser.addOptions({ra, dec, field, width, height, stars, arcs, out});
    parse(parser, arguments, QStringLiteral("Draws a gnomonic star chart as a 24-bit bitmap."));

    bool okW = false, okH = false, okF = false, okRa = false, okDec = false;
    const int w = parser.value(width).toInt(&okW), h = parser.value(height).toInt(&okH);
    const double fieldDeg = parser.value(field).toDouble(&okF);
    const double raDeg = parser.value(ra).toDouble(&okRa), decDeg = parser.value(dec).toDouble(&okDec);
    // Written as "within" so that NaN is refused too.
    if (!okRa || !(raDeg >= 0 && raDeg <= 360))
        return fail(QStringLiteral("--ra must be a number from 0 to 360"));
    if (!okDec || !(decDeg >= -90 && decDeg <= 90))
        return fail(QStringLiteral("--dec must be a number from -90 to 90"));
    if (!okF || !(fieldDeg >= 0.1 && fieldDeg < 150))
        return fail(QStringLiteral("--field must be a number from 0.1 to below 150 (degrees across the width)"));
    if (!okW || !okH || w <= 0 || h <= 0 || qint64(w) * h > MaxBitmapPixels)
        return fail(QStringLiteral("invalid size"));
    WriteStarChart(parser.value(out), GnomonicProjection(raDeg, decDeg, fieldDeg, w, h), parser.value(stars),
                   parser.value(arcs));
    return 0;
}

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
    if (parser.isSet(write))
        database.RequireWritable();
    const QList<SkyRow> filled = database.FillSkyColumns(*described, parser.isSet(write));
    printWhole(SkyRowsCsv(filled));
    std::fprintf(stderr, "vellumsky-tool: %lld row(s) %s\n", qlonglong(filled.size()),
                 parser.isSet(write) ? "filled" : "would be filled (a dry run; --write stores them)");
    return 0;
}

// The database a command writes observations into (named `name` in its help) and --append.
QCommandLineOption addWritingTarget(QCommandLineParser &parser, const QString &name)
{
    const QCommandLineOption append("append", "Add the rows (with new keys) to a database that holds observations already");
    parser.addOption(append);
    parser.addPositionalArgument(name, QStringLiteral("The database to write: a file (made when missing) or a "
                                                      "postgresql:// URI"));
    return append;
}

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
    const qint64 copied = from.CopyTo(target, parser.isSet(append), [](qint64 done) {
        std::fprintf(stderr, "vellumsky-tool: %lld rows...\n", qlonglong(done));
    });
    std::fprintf(stderr, "vellumsky-tool: %lld observation(s) copied\n", qlonglong(copied));
    return 0;
}

QList<Shower> showerTable(const QString &database);

QDateTime utOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    const QDateTime ut = ParseUtText(parser.value(option));
    if (!ut.isValid())
        throw VellumError(QStringLiteral("--%1 \"%2\" is no UT date and time (YYYY-MM-DD HH:MM[:SS])")
                              .arg(option.names().first(), parser.value(option)));
    return ut;
}

double numberOption(const QCommandLineParser &parser, const QCommandLineOption &option, double low, double high)
{
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    if (!ok || !(value >= low && value <= high))
        throw VellumError(QStringLiteral("--%1 \"%2\" is no number from %3 to %4")
                              .arg(option.names().first(), parser.value(option))
                              .arg(low)
                              .arg(high));
    return value;
}

qint64 sessionKey(const QStringList &args)
{
    bool ok = false;
    const qint64 key = args.value(2).toLongLong(&ok);
    if (!ok)
        throw VellumError(QStringLiteral("\"%1\" is no session key").arg(args.value(2)));
    return key;
}

SessionReport sessionReport(ToolDatabase &database, const QString &location, qint64 key)
{
    return database.ReadSessionReport(database.ExistingSession(key), database.Settings(), showerTable(location));
}

int session(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption start("start", "UT start, YYYY-MM-DD HH:MM[:SS]", "ut");
    const QCommandLineOption end("end", "UT end", "ut");
    const QCommandLineOption city("city", "The site's town", "name");
    const QCommandLineOption country("country", "The site's country", "name");
    const QCommandLineOption ra("ra", "The field centre's right ascension, degrees", "deg");
    const QCommandLineOption dec("dec", "The field centre's declination, degrees", "deg");
    const QCommandLineOption teff("teff", "Effective observing time of the period, hours", "hours");
    const QCommandLineOption lm("lm", "Limiting magnitude of the period", "mag");
    const QCommandLineOption f("f", "Cloud factor F of the period (1: clear)", "factor");
    const QCommandLineOption obscured("obscured", "Obscured part of the field, percent (instead of --f)", "percent");
    parser.addOptions({start, end, city, country, ra, dec, teff, lm, f, obscured});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parser.addPositionalArgument(QStringLiteral("ACTION"),
                                 QStringLiteral("list | new --start --end [--city --country --ra --dec] | show KEY | "
                                                "period KEY --start --end --teff --lm [--f | --obscured] [--ra --dec] | "
                                                "watch KEY CODE[,CODE...] | assign KEY"));
    parse(parser, arguments, QStringLiteral("Observing sessions: made, listed, shown with their counts, given periods "
                                            "and observations."));
    const QStringList args = parser.positionalArguments();
    if (args.size() < 2)
        parser.showHelp(2);
    ToolDatabase database(args[0]);
    const QString action = args[1];
    if (action != QLatin1String("list") && action != QLatin1String("show"))
        database.RequireWritable();
    database.bringUpToDate();
    if (action == QLatin1String("list")) {
        QString out = QStringLiteral("key,observer,start_ut,end_ut\n");
        for (const ObservingSession &s : database.Sessions())
            out += QStringLiteral("%1,%2,%3,%4\n").arg(s.key).arg(CsvField(s.imoCode.isEmpty() ? s.observerName : s.imoCode),
                                                          UtText(s.start), UtText(s.end));
        printWhole(out);
        return 0;
    }
    if (action == QLatin1String("new")) {
        ObservingSession s = NewSession(database.Settings(), utOption(parser, start),
                                        utOption(parser, end));
        s.city = parser.value(city);
        s.country = parser.value(country);
        if (parser.isSet(ra) != parser.isSet(dec))
            return fail(QStringLiteral("--ra and --dec go together"));
        if (parser.isSet(ra)) {
            s.fieldRa = numberOption(parser, ra, 0, 360);
            s.fieldDec = numberOption(parser, dec, -90, 90);
        }
        printWhole(QString::number(database.SaveSession(s)) + u'\n');
        return 0;
    }
    const qint64 key = sessionKey(args);
    if (action == QLatin1String("period")) {
        ObservingSession s = database.ExistingSession(key);
        ObservingPeriod p;
        p.start = utOption(parser, start);
        p.end = utOption(parser, end);
        if (parser.isSet(f) && parser.isSet(obscured))
            return fail(QStringLiteral("give --f or --obscured, not both"));
        // The field where it was in this period, when the observer moved it.
        ReadPeriodValues(p, {parser.value(teff), parser.value(lm),
                             parser.isSet(obscured) ? parser.value(obscured) + u'%' : parser.value(f),
                             parser.value(ra), parser.value(dec)});
        s.periods.append(p);
        database.SaveSession(s);
        for (const QString &problem : SessionProblems(s))
            std::fprintf(stderr, "vellumsky-tool: note: %s\n", qPrintable(problem));
        return 0;
    }
    if (action == QLatin1String("watch")) {
        ObservingSession s = database.ExistingSession(key);
        const QList<Shower> showers = showerTable(args[0]);
        QStringList codes;
        for (const QString &code : args.value(3).split(u',', Qt::SkipEmptyParts)) {
            const Shower *known = FindShower(showers, code.trimmed());
            if (!known || known->code.compare(code.trimmed(), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("\"%1\" is no shower code of the shower table").arg(code.trimmed()));
            if (!codes.contains(known->code))
                codes.append(known->code);
        }
        if (args.size() != 4 || codes.isEmpty())
            return fail(QStringLiteral("give the codes of the showers watched: session DB watch KEY CODE[,CODE...]"));
        s.watched = codes;
        database.SaveSession(s);
        return 0;
    }
    if (action == QLatin1String("assign")) {
        const ObservingSession s = database.ExistingSession(key);
        const int n = database.AssignObservations(key, s.start, s.end, database.Settings());
        std::fprintf(stderr, "vellumsky-tool: %d observation(s) given to session %lld\n", n, qlonglong(key));
        return 0;
    }
    if (action == QLatin1String("show")) {
        const SessionReport report = sessionReport(database, args[0], key);
        const ObserverSettings observer = database.Settings();
        const QList<Shower> showers = showerTable(args[0]);
        QString out = QStringLiteral("period,start_ut,end_ut,teff,lm,f,shower,number,mean_mag,zhr,zhr_error,"
                                     "radiant_alt_deg,note\n");
        for (int i = 0; i < report.periods.size(); ++i) {
            const PeriodCounts &p = report.periods[i];
            for (const CountWithZhr &counted : CountsWithZhr(p, report.session, showers, observer.zhr)) {
                const ShowerCount &c = counted.count;
                const std::optional<double> mean = c.magnitudes.mean();
                QStringList zhr{QString(), QString(), QString(), QString()};
                if (const std::optional<PeriodZhr> &z = counted.zhr) {
                    zhr[0] = z->zhr ? QString::number(*z->zhr, 'f', 1)
                                    : z->perMeteor ? QStringLiteral("<") + QString::number(*z->perMeteor, 'f', 1) : QString();
                    zhr[1] = z->error ? QString::number(*z->error, 'f', 1) : QString();
                    zhr[2] = QString::number(z->radiantAltitude, 'f', 1);
                    zhr[3] = z->reliable ? QString() : CsvField(QStringLiteral("unreliable: ") + z->unreliableBecause);
                }
                out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,")
                           .arg(i + 1)
                           .arg(UtText(p.period.start), UtText(p.period.end), QString::number(p.period.teff),
                                QString::number(p.period.lm), QString::number(p.period.f), c.code)
                           .arg(c.number)
                           .arg(mean ? QString::number(*mean, 'f', 2) : QString())
                       + zhr.join(u',') + u'\n';
            }
        }
        printWhole(out);
        if (report.outsidePeriods)
            std::fprintf(stderr, "vellumsky-tool: %d observation(s) of the session lie in none of its periods\n",
                         report.outsidePeriods);
        for (const QString &problem : SessionProblems(report.session))
            std::fprintf(stderr, "vellumsky-tool: note: %s\n", qPrintable(problem));
        return 0;
    }
    return fail(QStringLiteral("unknown session action \"%1\"").arg(action));
}

int exportImo(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption sessionOption("session", "The session's key", "key");
    const QCommandLineOption out("out", "The folder to write session.csv, rate.csv and magnitude.csv into", "folder");
    parser.addOptions({sessionOption, out});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("Writes a session's report for the IMO's Visual Meteor Database (CSV)."));
    if (parser.positionalArguments().size() != 1 || !parser.isSet(sessionOption) || !parser.isSet(out))
        parser.showHelp(2);
    ToolDatabase database(parser.positionalArguments().at(0));
    const qint64 key = sessionKey({QString(), QString(), parser.value(sessionOption)});
    database.ExportVmdbFiles(sessionReport(database, parser.positionalArguments().at(0), key), parser.value(out));
    return 0;
}

int zhr(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption shower("shower", "The shower's code", "code");
    const QCommandLineOption from("from", "Periods from this UT on (YYYY-MM-DD HH:MM[:SS])", "ut");
    const QCommandLineOption to("to", "Periods before this UT", "ut");
    const QCommandLineOption bin("bin", "Bin width, degrees of solar longitude (default: the setting zhr_bin_deg)", "deg");
    parser.addOptions({shower, from, to, bin});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("The ZHR profile of a shower from every session's periods (CSV): "
                                            "lambda_start,lambda_end,ut_middle,zhr,zhr_error,meteors,periods,observers."));
    if (parser.positionalArguments().size() != 1 || !parser.isSet(shower))
        parser.showHelp(2);
    ToolDatabase database(parser.positionalArguments().at(0));
    const QList<Shower> showers = showerTable(parser.positionalArguments().at(0));
    const Shower *chosen = FindShower(showers, parser.value(shower));
    if (!chosen)
        return fail(QStringLiteral("no shower \"%1\" in the shower table").arg(parser.value(shower)));
    const ObserverSettings observer = database.Settings();
    const double width = parser.isSet(bin) ? numberOption(parser, bin, 0.01, 30) : observer.zhr.binDeg;
    const QDateTime start = parser.isSet(from) ? utOption(parser, from) : QDateTime();
    const QDateTime end = parser.isSet(to) ? utOption(parser, to) : QDateTime();
    const QList<ZhrSample> samples = database.ZhrSamples(*chosen, showers, observer, observer.zhr, start, end);
    printWhole(ZhrProfileCsv(ZhrProfile(samples, chosen->beginLambda, chosen->endLambda, width)));
    return 0;
}

int settings(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parser.addPositionalArgument(QStringLiteral("KEY=VALUE"),
                                 QStringLiteral("observer_name, imo_code, latitude, longitude, elevation, "
                                                "utc_offset_minutes"),
                                 QStringLiteral("[KEY=VALUE ...]"));
    parse(parser, arguments, QStringLiteral("Prints or sets the observer settings kept in the database."));
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        parser.showHelp(2);
    ToolDatabase database(args[0]);
    ObserverSettings s = database.Settings();
    QList<std::pair<QString, QString>> pairs;
    for (const QString &pair : args.mid(1)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq <= 0)
            return fail(QStringLiteral("\"%1\" is no KEY=VALUE").arg(pair));
        pairs.append({pair.left(eq).trimmed(), pair.mid(eq + 1)});
    }
    SetObserverSettings(s, pairs);
    if (args.size() > 1) {
        database.RequireWritable();
        if (const QString error = database.Migrate(); !error.isEmpty())
            return fail(error);
        database.SaveSettings(s);
    }
    printWhole(ObserverSettingsText(s));
    return 0;
}


QList<Shower> showerTable(const QString &database)
{
    // A file's folder may hold its own table; a shared database takes the working folder's.
    const QString folder = ParseDatabaseTarget(database).isPostgreSql() ? QDir::currentPath()
                                                                        : QFileInfo(database).absolutePath();
    return LoadShowers(folder, SharedDataFolder(QCoreApplication::applicationDirPath()));
}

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
        if (const std::optional<SkyTrailEnds> trail = t.trail(); trail && ut) {
            const Association a = associator.associate(trail->start, trail->end, *ut);
            code = a.code();
            if (a.shower) {
                distance = QString::number(a.distance, 'f', 3);
                d = QString::number(a.d, 'f', 3);
            }
        }
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                   .arg(t.key)
                   .arg(t.seqNo)
                   .arg(ut ? ut->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), CsvField(t.storedName), code,
                        distance, d);
    }
    printWhole(out);
    return 0;
}

int radiants(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption query("query", "A saved query whose rows to take (default: every row)", "name");
    const QCommandLineOption from("from", "Only trails from this UT on (YYYY-MM-DD HH:MM:SS)", "ut");
    const QCommandLineOption to("to", "Only trails up to this UT", "ut");
    parser.addOptions({query, from, to});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("Finds radiants from the stored trails' backward prolongations (CSV)."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    auto bound = [&](const QCommandLineOption &option) -> std::optional<QDateTime> {
        if (!parser.isSet(option))
            return std::nullopt;
        const auto when = DateTimeValue::fromIsoText(parser.value(option).toUtf8());
        if (!when)
            throw VellumError(QStringLiteral("--%1 \"%2\" is no UT date-time").arg(option.names().first(), parser.value(option)));
        return QDateTime(when->date, when->time, Qt::UTC);
    };
    const std::optional<QDateTime> first = bound(from), last = bound(to);
    const QString path = parser.positionalArguments().at(0);
    ToolDatabase database(path);
    const ObserverSettings s = database.Settings();
    const QList<Shower> showers = showerTable(path);
    QList<DatedSkyTrail> dated;
    for (const SkyRow &t : database.SkyRows(parser.value(query))) {
        const std::optional<QDateTime> ut = s.utOfStored(t.dateTime);
        const std::optional<SkyTrailEnds> trail = t.trail();
        if (!trail || !ut || (first && *ut < *first) || (last && *ut > *last))
            continue;
        dated.append({*trail, *ut});
    }
    const RadiantReport report = MakeRadiantReport(dated, showers, 10);
    QString out = QStringLiteral("ra,dec,trails,nearest_code,nearest_distance_deg\n");
    for (qsizetype i = 0; i < report.peaks.size(); ++i) {
        const RadiantPeak &p = report.peaks[i];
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
    for (const auto &[name, sql] : jet.queries)
        out += QStringLiteral("query %1: %2\n").arg(name, sql.isEmpty() ? QStringLiteral("(no SQL recorded)") : sql);
    printWhole(out);
    std::fprintf(stderr, "vellumsky-tool: %lld observation(s) imported; %lld saved quer%s listed, not run\n",
                 qlonglong(imported), qlonglong(jet.queries.size()), jet.queries.size() == 1 ? "y" : "ies");
    return 0;
}

int observation(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parser.addPositionalArgument(QStringLiteral("ACTION"),
                                 QStringLiteral("edit KEY FIELD=VALUE ... | delete KEY; fields: ")
                                     + EditableFieldNames().join(QStringLiteral(", "))
                                     + QStringLiteral(", duration (seconds; empty: none)"));
    parse(parser, arguments, QStringLiteral("Corrects or deletes a stored observation. Edits pass the entry panel's "
                                            "checks; datetime is \"YYYY-MM-DD HH:MM:SS\" in the observer's time "
                                            "scale, as typed in the entry panel."));
    const QStringList args = parser.positionalArguments();
    const QString action = args.value(1);
    if (args.size() < 3 || (action != QLatin1String("edit") && action != QLatin1String("delete"))
        || (action == QLatin1String("delete") && args.size() != 3) || (action == QLatin1String("edit") && args.size() < 4))
        parser.showHelp(2);
    bool ok = false;
    const qint64 key = args[2].toLongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("\"%1\" is no observation key").arg(args[2]));
    QList<std::pair<QString, QString>> edits;
    for (const QString &edit : args.mid(3)) {
        const qsizetype eq = edit.indexOf(u'=');
        if (eq <= 0)
            return fail(QStringLiteral("\"%1\" is no FIELD=VALUE").arg(edit));
        edits.append({edit.left(eq), edit.mid(eq + 1)});
    }
    ToolDatabase database(args[0]);
    database.RequireWritable();
    if (action == QLatin1String("delete")) {
        database.DeleteObservation(key);
        return 0;
    }
    const std::optional<Observation> stored = database.ReadObservation(key);
    if (!stored)
        return fail(QStringLiteral("There is no observation with the key %1").arg(key));
    // The duration is no entry panel field: checked and stored on its own.
    std::optional<std::optional<double>> duration;
    for (qsizetype i = edits.size() - 1; i >= 0; --i) {
        if (edits[i].first != QLatin1String("duration"))
            continue;
        const auto parsed = ParseDuration(edits[i].second);
        if (const QString *message = std::get_if<QString>(&parsed))
            return fail(*message);
        if (!duration)
            duration = std::get<std::optional<double>>(parsed);
        edits.removeAt(i);
    }
    if (duration)
        database.bringUpToDate();
    if (!edits.isEmpty()) {
        const EntryCheck check = EditedRow(stored->row, edits);
        if (const QString *message = std::get_if<QString>(&check))
            return fail(*message);
        database.UpdateObservation(key, std::get<ObservationRow>(check));
    }
    if (duration)
        database.SetDuration(key, *duration);
    return 0;
}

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
    if (args.size() < 2)
        parser.showHelp(2);
    QList<qint64> keys;
    for (const QString &text : args.mid(1)) {
        bool ok = false;
        const qint64 key = text.toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is no observation key").arg(text));
        if (keys.contains(key))
            return fail(QStringLiteral("observation %1 is given twice").arg(key));
        keys.append(key);
    }
    ToolDatabase database(args[0]);
    const QList<Shower> showers = showerTable(args[0]);
    const Trajectory t = SolveTrajectory(database.Sightings(keys), &showers);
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
    const double seconds = numberOption(parser, within, 0, 86400);
    const QDateTime start = parser.isSet(from) ? utOption(parser, from) : QDateTime();
    const QDateTime end = parser.isSet(to) ? utOption(parser, to) : QDateTime();
    ToolDatabase database(parser.positionalArguments().at(0));
    printWhole(FireballsCsv(FindFireballs(database.SightingsBetween(start, end), seconds)));
    return 0;
}

int icon(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SIZE"), QStringLiteral("Pixels across"));
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The PNG file to write"));
    parse(parser, arguments, QStringLiteral("Writes the program's icon as a PNG file."));
    const QStringList args = parser.positionalArguments();
    bool ok = false;
    const int size = args.size() == 2 ? args[0].toInt(&ok) : 0;
    if (!ok || size < 8 || size > 1024)
        parser.showHelp(2);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!DrawAppIcon(size).save(&buffer, "PNG"))
        return fail(QStringLiteral("cannot draw the icon"));
    // Written whole or not at all: a full disk leaves no partial file.
    WriteFileWhole(args[1], png);
    return 0;
}

// Every command: its name, its synopsis lines and what it does. --help, --commands, the manual
// page and the shell completion are all made from this table.
struct Command {
    const char *name;
    const char *synopsis; // lines after the name
    const char *summary;
    int (*run)(const QStringList &);
};
const Command Commands[] = {
    {"new-database", "PATH", "make an empty observation database (never replaces a file)", newDatabase},
    {"new-database", "postgresql://[USER@][HOST][:PORT]/DB[?host=SOCKET_FOLDER&service=NAME]",
     "make the tables and saved queries in an empty PostgreSQL database", newDatabase},
    {"copy", "FROM TO [--append]", "copy every observation from one database to another (files or URIs)", copy},
    {"import-jet", "JET_FILE DB [--append]", "import the observations of an earlier program's Jet (Access) SkyDB.mdb",
     importJet},
    {"chart", "[OPTIONS]", "draw a gnomonic star chart and its projection file", chart},
    {"sky", "DB", "every stored trail's ends on the sky, as CSV", sky},
    {"sky", "--fill DB --projection FILE [--write]", "sky positions for rows stored without them, from their pixels", sky},
    {"settings", "DB [KEY=VALUE ...]", "print the observer settings, or set some of them", settings},
    {"associate", "DB [--query NAME]", "each trail's shower by the IMO's rules, as CSV", associate},
    {"radiants", "DB [--query NAME] [--from UT --to UT]", "radiants found from the trails, strongest first, as CSV", radiants},
    {"session", "DB list | new | show KEY | period KEY | watch KEY CODES | assign KEY",
     "observing sessions, their periods and counts per shower", session},
    {"observation", "DB edit KEY FIELD=VALUE ... | delete KEY",
     "correct a stored observation (seq_no, datetime, colour, magnitude, trail, shower, comment, duration) or delete it",
     observation},
    {"export-imo", "DB --session KEY --out DIR", "a session's CSV files for the IMO's Visual Meteor Database", exportImo},
    {"zhr", "DB --shower CODE [--from UT --to UT] [--bin DEG]",
     "a shower's ZHR profile in bins of solar longitude from every session, as CSV", zhr},
    {"trajectory", "DB KEY KEY [KEY ...] [--stations] [--kml FILE]",
     "a meteor's path through the atmosphere from two or more stations' plots, as CSV", trajectory},
    {"fireballs", "DB [--within SECONDS] [--from UT --to UT]",
     "groups of plots from different stations that may show one meteor, as CSV", fireballs},
    {"icon", "SIZE PATH", "write the program's icon as a PNG of SIZE x SIZE pixels", icon},
};

QString usage()
{
    QString text = QStringLiteral("Usage: vellumsky-tool COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const Command &c : Commands) {
        const QString head = QStringLiteral("  %1 %2").arg(QLatin1String(c.name), QLatin1String(c.synopsis));
        text += head.size() <= 21 ? head.leftJustified(22) + QLatin1String(c.summary) + u'\n'
                                  : head + QStringLiteral("\n                      ") + QLatin1String(c.summary) + u'\n';
    }
    text += QStringLiteral("\nvellumsky-tool COMMAND --help shows a command's options; --version the version.\n");
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments as given: the GUI application takes some for itself ("-session", "-display").
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // An argument that is no UTF-8 would reach the command changed: refused as it is.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(QByteArrayView(argv[i]));
        if (utf8.hasError()) {
            std::fprintf(stderr, "vellumsky-tool: argument %d is not valid UTF-8; nothing was done\n", i);
            return 2;
        }
        arguments.append(text);
    }
    const QString command = arguments.value(1);
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        std::printf("vellumsky-tool %s\n", VELLUMSKY_VERSION);
        return 0;
    }
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        std::fputs(qPrintable(usage()), command.isEmpty() ? stderr : stdout);
        return command.isEmpty() ? 2 : 0;
    }
    if (command == QLatin1String("--commands")) { // for the manual page and the shell completion
        QStringList names;
        for (const Command &c : Commands)
            if (!names.contains(QLatin1String(c.name)))
                names.append(QLatin1String(c.name));
        std::printf("%s\n", qPrintable(names.join(u'\n')));
        return 0;
    }
    const Command *found = nullptr;
    for (const Command &c : Commands)
        if (command == QLatin1String(c.name))
            found = &c;
    if (!found) {
        std::fprintf(stderr, "vellumsky-tool: unknown command \"%s\"\n\n%s", qPrintable(command), qPrintable(usage()));
        return 2;
    }
    QuietenRuntimeFolderNote();
    // Drawing text and icons needs a GUI application, but never a screen; the rest needs neither.
    const bool draws = command == QLatin1String("chart") || command == QLatin1String("icon");
    if (draws && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    std::unique_ptr<QCoreApplication> app(draws ? new QGuiApplication(appArgc, argv) : new QCoreApplication(appArgc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("vellumsky-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLUMSKY_VERSION));
    // The subcommand's parser sees "vellumsky-tool COMMAND ..." as its program and arguments.
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.at(0) + u' ' + command);
    // Every command reports what went wrong the same way: its message, exit status 1.
    try {
        return found->run(rest);
    } catch (const VellumError &e) {
        return fail(e.message());
    }
}
