// The fireball candidate search over 1,000,000 plots of one night against reading those plots.
#include "bench_support.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "observations/sessions.h"
#include "sky/fireball_search.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>
#include <random>

namespace {

// The first 200 x 3 = 600 plots belong to the fireballs; the other 999,400 are random meteors.
constexpr int Plots = 1000000, Stations = 1000, Fireballs = 200;
// Plots fall on whole minutes 0 to 719 after this moment, so the last is at 04:59 the next
// morning, within the sessions' 17:00 to 07:00.
const QDateTime Dusk(QDate(2025, 12, 13), QTime(17, 0), Qt::UTC);

// a + k * b; with k = -1 it gives the vector from b to a.
Vector3 add(const Vector3 &a, const Vector3 &b, double k) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }

// A night of a network around the world: 1,000 stations in sessions between latitudes -40 and
// 60, each plotting about a thousand meteors above it (random paths of 20 to 50 km from 90 to
// 110 km high), and 200 fireballs each seen from three neighbouring stations.
QString nightDatabase()
{
    // The static makes the database once per run of the program; both benchmarks then read the
    // same file.
    static const QString path = FilledDatabase("Night.mdb", [](QSqlDatabase &db) {
        // The fixed seed repeats the same draws in each run. Adding, removing or reordering a draw
        // changes everything drawn after it.
        std::mt19937 random(11);
        std::uniform_real_distribution<double> uniform(0, 1);
        QList<Site> sites;
        QSqlQuery session(db), plot(db);
        session.prepare("insert into ObservingSession(session_id, start_ut, end_ut, latitude, longitude, elevation) "
                        "values (?, '2025-12-13 17:00:00', '2025-12-14 07:00:00', ?, ?, ?)");
        for (int s = 1; s <= Stations; ++s) {
            const Site site{-40 + 100 * uniform(random), 360 * (uniform(random) - 0.5), 500 * uniform(random)};
            sites.append(site);
            // Session ids start at 1 while `sites` is indexed from 0, so station k is session k +
            // 1, as `store` binds it.
            session.addBindValue(s);
            session.addBindValue(site.latitude);
            session.addBindValue(site.longitude);
            session.addBindValue(site.elevation);
            session.exec();
        }
        plot.prepare("insert into OB_StarShow(ob_no, ob_datetime, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec, "
                     "ob_session) values (?, ?, ?, ?, ?, ?, ?)");
        // Frames per station and minute: the plots of a minute share them.
        QHash<qint64, StationFrame> frames;
        // Minutes stay below 100000, so no two pairs share a key: station 12, minute 345 gives
        // 1200345. The returned reference points into the hash and a later insert may move it, so
        // use it before the next call.
        auto frameOf = [&](int station, int minute) -> const StationFrame & {
            const qint64 key = qint64(station) * 100000 + minute;
            auto found = frames.find(key);
            if (found == frames.end())
                found = frames.insert(key, StationFrame(sites[station], Dusk.addSecs(minute * 60)));
            return *found;
        };
        // Subtracting the site's position turns each end of the path into a direction from that
        // station. Stations given the same begin, end and minute therefore plot one path in space,
        // each from its own viewpoint.
        auto store = [&](int n, int station, int minute, const Vector3 &begin, const Vector3 &end) {
            const StationFrame &frame = frameOf(station, minute);
            const Vector3 &site = frame.position();
            const SkyPosition a = frame.place(add(begin, site, -1)), b = frame.place(add(end, site, -1));
            plot.addBindValue(n);
            plot.addBindValue(UtText(Dusk.addSecs(minute * 60)));
            plot.addBindValue(a.ra);
            plot.addBindValue(a.dec);
            plot.addBindValue(b.ra);
            plot.addBindValue(b.dec);
            plot.addBindValue(station + 1);
            plot.exec();
        };
        auto path = [&](const Site &over, Vector3 &begin, Vector3 &end) {
            const Site top{over.latitude + 2 * (uniform(random) - 0.5), over.longitude + 3 * (uniform(random) - 0.5),
                           1000 * (90 + 20 * uniform(random))};
            begin = SitePosition(top);
            const Vector3 down{uniform(random) - 0.5, uniform(random) - 0.5, uniform(random) - 0.5};
            const Vector3 lower = SitePosition(Site{top.latitude, top.longitude, top.elevation - 30000});
            // 30 km downwards plus a random push of at most 10 km along each axis. The push is at
            // most about 17 km long, so the path still descends.
            const Vector3 direction = add(add(lower, begin, -1), down, 20);
            const double length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            // Dividing by the length leaves only the direction: a vector 35 km long with a draw of
            // 0.5 is scaled by (20 + 15) / 35 = 1.
            end = add(begin, direction, (20 + 30 * uniform(random)) / length);
        };
        int n = 0;
        for (int f = 0; f < Fireballs; ++f) {
            const int minute = int(uniform(random) * 720);
            const int first = int(uniform(random) * Stations);
            Vector3 begin, end;
            path(sites[first], begin, end);
            // The two stations nearest the first see it too.
            QList<std::pair<double, int>> near;
            // The first station is in the list too, at distance 0, so after sorting the three
            // leading entries are normally itself and its two neighbours.
            for (int s = 0; s < Stations; ++s)
                near.append({std::hypot(sites[s].latitude - sites[first].latitude,
                                        (sites[s].longitude - sites[first].longitude) * 0.65),
                             s});
            std::sort(near.begin(), near.end());
            for (int k = 0; k < 3; ++k)
                store(++n, near[k].second, minute, begin, end);
        }
        // `n` runs on from the fireballs, which keeps ob_no unique and ends the count at exactly
        // `Plots`.
        while (n < Plots) {
            const int station = int(uniform(random) * Stations), minute = int(uniform(random) * 720);
            Vector3 begin, end;
            path(sites[station], begin, end);
            store(++n, station, minute, begin, end);
        }
    });
    return path;
}

// Noon to noon holds the whole night, so a one-day range finds every plot.
const QDateTime From(QDate(2025, 12, 13), QTime(12, 0), Qt::UTC);

void BM_ReadPlots(benchmark::State &state)
{
    // Making and opening the database stays outside the timed loop.
    ObservationStore store;
    store.Open(nightDatabase());
    for (auto _ : state) {
        // The count check guards the baseline: a read that lost rows would be quicker and distort
        // the ratio.
        const std::vector<StationSight> sights = store.SightingsBetween(From, From.addDays(1));
        if (sights.size() != std::size_t(Plots))
            state.SkipWithError("plots missing");
    }
}
// RatioReporter divides times given in each benchmark's own unit, so both sides of a ratio need
// the same unit.
BENCHMARK(BM_ReadPlots)->Unit(benchmark::kMillisecond);

void BM_FindFireballs(benchmark::State &state)
{
    ObservationStore store;
    store.Open(nightDatabase());
    for (auto _ : state) {
        // The plots are read again inside the loop, so this time is reading plus searching. At
        // least 180 of the 200 fireballs' worth of candidates must come back.
        const QList<FireballCandidate> found = FindFireballs(store.SightingsBetween(From, From.addDays(1)), 60);
        if (found.size() < Fireballs * 9 / 10)
            state.SkipWithError("fireballs missed");
        state.counters["groups"] = double(found.size());
    }
}
BENCHMARK(BM_FindFireballs)->Unit(benchmark::kMillisecond);

} // namespace

// With a read of 2 s the search may take up to 6 s in all. The names must match the registered
// benchmarks exactly, since a bar whose name was not measured is passed over.
VELLUMSKY_BENCH_MAIN(RatioBar{"BM_FindFireballs", "BM_ReadPlots", 3.0})
