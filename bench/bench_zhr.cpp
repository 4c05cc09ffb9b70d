// A ZHR profile over 100,000 stored periods against reading those periods through the store.
#include "bench_support.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/zhr.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// 25,000 x 4 = 100,000 periods, the count BM_ReadPeriods checks.
constexpr int Sessions = 25000, PeriodsEach = 4;

// A group's year of Geminid watches: 25,000 sessions of four periods, two meteors each session.
QString periodDatabase()
{
    // Filled on the first call only; both benchmarks share the file.
    static const QString path = FilledDatabase("Periods.mdb", [](QSqlDatabase &db) {
        QSqlQuery session(db), period(db), meteor(db);
        // Values are bound by position, so the addBindValue calls below must keep the order of the
        // question marks.
        session.prepare("insert into ObservingSession(session_id, imo_code, start_ut, end_ut, latitude, longitude, "
                        "elevation) values (?, ?, ?, ?, 52.1, 5.2, 10)");
        period.prepare("insert into ObservingPeriod(session_id, start_ut, end_ut, teff, lm, cloud_factor) "
                       "values (?, ?, ?, 0.95, 6.3, 1.0)");
        meteor.prepare("insert into OB_StarShow(ob_no, ob_datetime, ob_starshowname, ob_mag, ob_session) "
                       "values (?, ?, 'GEM', 2, ?)");
        const QDateTime first(QDate(2025, 12, 10), QTime(0, 0), Qt::UTC);
        for (int s = 1; s <= Sessions; ++s) {
            // Starts fall on ten half-day steps: session 13 has 13 % 10 = 3, so it begins 1.5 days
            // after the first, on 11 December at 12:00.
            const QDateTime start = first.addSecs(qint64(s % 10) * 86400 / 2);
            session.addBindValue(s);
            // 300 observer codes, each shared by 83 or 84 sessions.
            session.addBindValue(QStringLiteral("OBS%1").arg(s % 300));
            session.addBindValue(UtText(start));
            session.addBindValue(UtText(start.addSecs(PeriodsEach * 3600)));
            session.exec();
            // Each period ends where the next begins, and the four together fill the session's
            // four hours.
            for (int p = 0; p < PeriodsEach; ++p) {
                period.addBindValue(s);
                period.addBindValue(UtText(start.addSecs(p * 3600)));
                period.addBindValue(UtText(start.addSecs((p + 1) * 3600)));
                period.exec();
            }
            for (int m = 0; m < 2; ++m) {
                // Numbers stay unique across sessions: session 1 gets 2 and 3, session 2 gets 4
                // and 5.
                meteor.addBindValue(s * 2 + m);
                // 10 and 70 minutes after the start, so the first two periods hold one meteor each
                // and the last two none.
                meteor.addBindValue(UtText(start.addSecs(m * 3600 + 600)));
                meteor.addBindValue(s);
                meteor.exec();
            }
        }
    });
    return path;
}

const QList<Shower> &showers()
{
    // Loaded once and kept until exit, so references to a shower in the table stay valid.
    static const QList<Shower> table = LoadShowers(QStringLiteral(VELLUMSKY_DATA_DIR), QStringLiteral(VELLUMSKY_DATA_DIR));
    return table;
}

void BM_ReadPeriods(benchmark::State &state)
{
    ObservationStore store;
    store.Open(periodDatabase());
    for (auto _ : state) {
        qint64 periods = 0;
        // One query pass lists the sessions, then each is read by its key, so the baseline
        // includes 25,000 single reads.
        for (const ObservingSession &listed : ReadSessions(store.Connection()))
            periods += ReadSession(store.Connection(), listed.key)->periods.size();
        if (periods != Sessions * PeriodsEach)
            state.SkipWithError("periods missing");
    }
}
BENCHMARK(BM_ReadPeriods)->Unit(benchmark::kMillisecond);

void BM_ZhrProfile(benchmark::State &state)
{
    ObservationStore store;
    store.Open(periodDatabase());
    // Looked up before the loop, which also keeps loading the shower table out of the timing. The
    // result is dereferenced at once, so the table must contain GEM.
    const Shower &gem = *FindShower(showers(), "GEM");
    for (auto _ : state) {
        // Settings are read inside the loop and count towards the measured time, as do reading the
        // samples and forming the bins.
        const ObserverSettings settings = store.Settings();
        const QList<ZhrBin> bins = ZhrProfile(ReadZhrSamples(store.Connection(), gem, showers(), settings, settings.zhr,
                                                             QDateTime(), QDateTime()),
                                              gem.beginLambda, gem.endLambda, settings.zhr.binDeg);
        if (bins.isEmpty())
            state.SkipWithError("no profile");
        benchmark::DoNotOptimize(bins);
    }
}
BENCHMARK(BM_ZhrProfile)->Unit(benchmark::kMillisecond);

} // namespace

// If reading takes 400 ms, the profile may take 1200 ms before the program exits with 1.
VELLUMSKY_BENCH_MAIN(RatioBar{"BM_ZhrProfile", "BM_ReadPeriods", 3.0})
