/*
 * Keeps observing sessions and reports from them: session makes, lists and changes them, exportImo
 * writes one session's files and zhr draws a profile from all of them. A change reads the whole
 * session, alters the copy in memory and saves it back. The show action and exportImo build their
 * counts through the same helper, so both rest on the same report. CSV goes to standard output,
 * and notes and tallies go to standard error.
 */
#include "commands.h"
#include "tool_support.h"

#include "common/errors.h"
#include "observations/imo_report.h"
#include "observations/observer_settings.h"
#include "observations/period_rules.h"
#include "observations/sessions.h"
#include "observations/sky_rows.h"
#include "observations/zhr.h"

#include <QCommandLineParser>
#include <cstdio>

namespace tool {

namespace {

// Takes the key from the third place, after DB and ACTION. A missing argument reads as an empty
// text, which is no number, so it is refused the same way as a wrong one. It throws instead of
// returning a status; main turns the VellumError into a message and exit status 1.
qint64 sessionKey(const QStringList &args)
{
    bool ok = false;
    const qint64 key = args.value(2).toLongLong(&ok);
    if (!ok)
        throw VellumError(QStringLiteral("\"%1\" is no session key").arg(args.value(2)));
    return key;
}

// Gathers what a report needs: the session, the observer settings and the shower table belonging
// to the database's location.
SessionReport sessionReport(ToolDatabase &database, const QString &location, qint64 key)
{
    return database.ReadSessionReport(database.ExistingSession(key), database.Settings(), showerTable(location));
}

} // namespace

// Dispatches on ACTION, with one block for each that returns by itself. Options are shared by all
// actions, so one that an action does not read is accepted and has no effect there.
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
    // Anything but list and show counts as a write, so a database that cannot be written is
    // refused before work begins.
    if (action != QLatin1String("list") && action != QLatin1String("show"))
        database.RequireWritable();
    database.bringUpToDate();
    if (action == QLatin1String("list")) {
        // The text is built whole and printed once, so an error while reading prints no partial
        // list. The observer column holds the IMO code, or the name when the code is empty. That
        // text and the two times go into one arg() call, which fills them in a single pass; a name
        // containing "%4" stays as it is.
        QString out = QStringLiteral("key,observer,start_ut,end_ut\n");
        for (const ObservingSession &s : database.Sessions())
            out += QStringLiteral("%1,%2,%3,%4\n").arg(s.key).arg(CsvField(s.imoCode.isEmpty() ? s.observerName : s.imoCode),
                                                          UtText(s.start), UtText(s.end));
        printWhole(out);
        return 0;
    }
    if (action == QLatin1String("new")) {
        // The observer comes from the settings in force now. A town or country not given is stored
        // as an empty text.
        ObservingSession s = NewSession(database.Settings(), utOption(parser, start),
                                        utOption(parser, end));
        s.city = parser.value(city);
        s.country = parser.value(country);
        // A field centre needs both coordinates, so one without the other is refused. With
        // neither, the session keeps what NewSession put there.
        if (parser.isSet(ra) != parser.isSet(dec))
            return fail(QStringLiteral("--ra and --dec go together"));
        if (parser.isSet(ra)) {
            s.fieldRa = numberOption(parser, ra, 0, 360);
            s.fieldDec = numberOption(parser, dec, -90, 90);
        }
        // The new session's key is all that is printed, so a script can hand it to the period,
        // watch or assign action.
        printWhole(QString::number(database.SaveSession(s)) + u'\n');
        return 0;
    }
    // The remaining actions work on an existing session and take its KEY as third argument.
    const qint64 key = sessionKey(args);
    if (action == QLatin1String("period")) {
        ObservingSession s = database.ExistingSession(key);
        ObservingPeriod p;
        p.start = utOption(parser, start);
        p.end = utOption(parser, end);
        // Both options fill the same value, the cloud factor, so giving the two together would be
        // ambiguous.
        if (parser.isSet(f) && parser.isSet(obscured))
            return fail(QStringLiteral("give --f or --obscured, not both"));
        // The field where it was in this period, when the observer moved it.
        ReadPeriodValues(p, {parser.value(teff), parser.value(lm),
                             parser.isSet(obscured) ? parser.value(obscured) + u'%' : parser.value(f),
                             parser.value(ra), parser.value(dec)});
        s.periods.append(p);
        // The session is saved before its problems are listed: they are notes on standard error,
        // and the exit status stays 0.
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
            // FindShower may return a shower whose code differs from the text given, so the code
            // itself is compared, ignoring case. The table's own spelling is what gets stored,
            // once for each shower: "per,PER" gives a single entry.
            const Shower *known = FindShower(showers, code.trimmed());
            if (!known || known->code.compare(code.trimmed(), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("\"%1\" is no shower code of the shower table").arg(code.trimmed()));
            if (!codes.contains(known->code))
                codes.append(known->code);
        }
        // A list typed with spaces, such as "PER, GEM", arrives as two arguments and is refused
        // here, since the second would otherwise be dropped. A lone comma yields no codes and is
        // refused too.
        if (args.size() != 4 || codes.isEmpty())
            return fail(QStringLiteral("give the codes of the showers watched: session DB watch KEY CODE[,CODE...]"));
        // The new list replaces the old one; codes watched before are not kept unless given again.
        s.watched = codes;
        database.SaveSession(s);
        return 0;
    }
    if (action == QLatin1String("assign")) {
        // The session's own start and end bound the observations to be given to it. The number
        // given is reported on standard error.
        const ObservingSession s = database.ExistingSession(key);
        const int n = database.AssignObservations(key, s.start, s.end, database.Settings());
        std::fprintf(stderr, "vellumsky-tool: %d observation(s) given to session %lld\n", n, qlonglong(key));
        return 0;
    }
    if (action == QLatin1String("show")) {
        const SessionReport report = sessionReport(database, args[0], key);
        const ObserverSettings observer = database.Settings();
        const QList<Shower> showers = showerTable(args[0]);
        // One line for each shower counted in each period, with the period's own values repeated
        // on it. Periods are numbered from 1.
        QString out = QStringLiteral("period,start_ut,end_ut,teff,lm,f,shower,number,mean_mag,zhr,zhr_error,"
                                     "radiant_alt_deg,note\n");
        for (int i = 0; i < report.periods.size(); ++i) {
            const PeriodCounts &p = report.periods[i];
            for (const CountWithZhr &counted : CountsWithZhr(p, report.session, showers, observer.zhr)) {
                const ShowerCount &c = counted.count;
                const std::optional<double> mean = c.magnitudes.mean();
                // The last four columns: ZHR, its error, the radiant's altitude and a note. They
                // stay empty when no ZHR was worked out for the count. Without a ZHR but with a
                // perMeteor of 4.2 the first reads "<4.2", a limit instead of a value.
                QStringList zhr{QString(), QString(), QString(), QString()};
                if (const std::optional<PeriodZhr> &z = counted.zhr) {
                    zhr[0] = z->zhr ? QString::number(*z->zhr, 'f', 1)
                                    : z->perMeteor ? QStringLiteral("<") + QString::number(*z->perMeteor, 'f', 1) : QString();
                    zhr[1] = z->error ? QString::number(*z->error, 'f', 1) : QString();
                    zhr[2] = QString::number(z->radiantAltitude, 'f', 1);
                    zhr[3] = z->reliable ? QString() : CsvField(QStringLiteral("unreliable: ") + z->unreliableBecause);
                }
                // A count without a mean magnitude leaves that field empty. The four ZHR columns
                // are joined on afterwards, because the numbered places end at %9.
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
        // Observations outside the periods are in none of the lines above, so their number is told
        // separately.
        if (report.outsidePeriods)
            std::fprintf(stderr, "vellumsky-tool: %d observation(s) of the session lie in none of its periods\n",
                         report.outsidePeriods);
        for (const QString &problem : SessionProblems(report.session))
            std::fprintf(stderr, "vellumsky-tool: note: %s\n", qPrintable(problem));
        return 0;
    }
    return fail(QStringLiteral("unknown session action \"%1\"").arg(action));
}

// Writes the three CSV files into the given folder and prints nothing itself. All of DB, --session
// and --out are required.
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
    // The option's text is put in third place because sessionKey reads it there; the two empty
    // texts stand for DB and ACTION.
    const qint64 key = sessionKey({QString(), QString(), parser.value(sessionOption)});
    database.ExportVmdbFiles(sessionReport(database, parser.positionalArguments().at(0), key), parser.value(out));
    return 0;
}

// Collects samples of one shower from the stored sessions and sorts them into bins of solar
// longitude between the shower's first and last longitude.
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
    // The result points into showers, so that list must stay alive and unchanged until the profile
    // is printed.
    const Shower *chosen = FindShower(showers, parser.value(shower));
    if (!chosen)
        return fail(QStringLiteral("no shower \"%1\" in the shower table").arg(parser.value(shower)));
    const ObserverSettings observer = database.Settings();
    // The limits of 0.01 to 30 degrees are applied to --bin; without it the width comes from the
    // settings as stored.
    const double width = parser.isSet(bin) ? numberOption(parser, bin, 0.01, 30) : observer.zhr.binDeg;
    const QDateTime start = utBound(parser, from), end = utBound(parser, to);
    const QList<ZhrSample> samples = database.ZhrSamples(*chosen, showers, observer, observer.zhr, start, end);
    printWhole(ZhrProfileCsv(ZhrProfile(samples, chosen->beginLambda, chosen->endLambda, width)));
    return 0;
}

} // namespace tool
