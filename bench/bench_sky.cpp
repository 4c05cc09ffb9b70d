// Sky positions and night vision: the drag step with the Sky panel's read-out and in night
// vision, and pixels to RA/Dec in bulk.
#include "app/form1.h"
#include "app/sky_panel.h"
#include "bench_support.h"
#include "search_folder.h"
#include "chart/bitmap_file.h"
#include "common/whole_file.h"
#include "observations/columns.h"
#include "observations/observation_store.h"
#include "observations/schema.h"
#include "sky/association.h"
#include "sky/radiant_search.h"
#include "sky/gnomonic_projection.h"
#include "photo/photo_wcs.h"
#include "skychart/star_chart.h"
#include "ui_form1.h"

#include <QDir>
#include <QWindow>

#include <erfa.h>
#include <wcslib/wcs.h>
#include <wcslib/wcshdr.h>
#include <sqlite3.h>

#include <cmath>
#include <random>

namespace {

// Times sky work from single pixels to whole searches: drag steps with the Sky panel or night
// vision, pixel-to-sky conversion against ERFA and wcslib, shower association, radiant search and
// chart drawing. One fixed projection serves both the chart folder's projection file and the
// direct ERFA loop, so those stay comparable only while they use the same centre. Synthetic trails
// from a fixed seed feed both the stored database and the in-memory benchmarks. Fixtures are built
// before the loops, and the bars at the end compare a feature with the same work without it, or
// one size with another.
constexpr int ChartSide = 2000;
const GnomonicProjection Projection(48, 58, 60, ChartSide, ChartSide);

QString skyFolder()
{
    const QString folder = workDir().filePath("sky");
    if (!QFileInfo::exists(folder + "/SkyChart.BMP")) {
        QDir().mkpath(folder);
        Bitmap chart;
        chart.pixels = QImage(ChartSide, ChartSide, QImage::Format_RGB32);
        chart.pixels.fill(Qt::white);
        chart.format.bitsPerPixel = 24;
        WriteBitmapFile(folder + "/SkyChart.BMP", chart);
        // The projection file beside the chart gives the window sky positions for its pixels;
        // dragSteps refuses to measure without them.
        WriteFileWhole(ProjectionFilePath(folder + "/SkyChart.BMP"), Projection.description().toUtf8());
        CreateObservationDatabase(folder + "/SkyDB.mdb");
    }
    return folder + u'/';
}

// One drag step with the pointer moving over the chart; the Sky panel open or closed, in night
// vision or not.
void dragSteps(benchmark::State &state, bool skyPanel, bool night = false)
{
    TForm1 form(skyFolder(), RegionalSettings());
    // The click toggles night vision, so it is sent only when the present state differs from the
    // one wanted; an unconditional click could turn it off.
    if (form.NightVisionOn() != night)
        form.NightVision1Click();
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    if (skyPanel)
        form.SkyPanel1Click();
    // The state is checked after the click, because a panel that failed to open, or a chart
    // without a projection, would make both sides of the ratio measure the same thing.
    if (form.SkyPanelWidget()->isVisible() != skyPanel || !form.Projection())
        state.SkipWithError("the Sky panel is not as asked");
    dragStepLoop(state, form);
}
void BM_DragStepSkyPanelOpen(benchmark::State &state) { dragSteps(state, true); }
void BM_DragStepSkyPanelClosed(benchmark::State &state) { dragSteps(state, false); }
void BM_DragStepNightVision(benchmark::State &state) { dragSteps(state, false, true); }
// The Sky panel over the chart in night vision: shown through the night conversion.
void BM_DragStepNightVisionSkyPanelOpen(benchmark::State &state) { dragSteps(state, true, true); }
BENCHMARK(BM_DragStepSkyPanelOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStepNightVision)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStepNightVisionSkyPanelOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStepSkyPanelClosed)->Unit(benchmark::kMicrosecond);

constexpr int Points = 1000000;

// Spreads the points over the chart in a fixed order. 7919 shares no factor with 2000, so x meets
// every column once in 2000 steps, and i / ChartSide then shifts y: i = 1 gives (1919, 13) and i =
// 2001 gives (1919, 14). The products reach about 7.9 thousand million, hence the 64-bit
// arithmetic.
QPoint pointAt(int i) { return QPoint(int((qint64(i) * 7919) % ChartSide), int((qint64(i) * 13 + i / ChartSide) % ChartSide)); }

void BM_PixelToSkyOurs(benchmark::State &state)
{
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < Points; ++i) {
            const SkyPosition p = Projection.pixelToSky(pointAt(i));
            // Both coordinates go into the sum so that neither calculation can be dropped as
            // unused.
            sum += p.ra + p.dec;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PixelToSkyOurs)->Unit(benchmark::kMillisecond);

// The same points straight through ERFA: plane coordinates, then eraTpsts.
void BM_PixelToSkyErfa(benchmark::State &state)
{
    // 48 and 58 repeat the centre given to Projection above and must change with it, or the two
    // loops convert different skies.
    const double scale = Projection.pixelsPerUnit(), a0 = 48 / DegreesPerRadian, b0 = 58 / DegreesPerRadian;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < Points; ++i) {
            const QPoint px = pointAt(i);
            // The 0.5 takes the pixel's centre. Both axes are subtracted from the middle, since
            // right ascension grows to the left and declination upwards: column 999 gives +0.5 /
            // scale and column 1000 gives -0.5 / scale.
            const double xi = (ChartSide / 2.0 - (px.x() + 0.5)) / scale, eta = (ChartSide / 2.0 - (px.y() + 0.5)) / scale;
            double a = 0, b = 0;
            eraTpsts(xi, eta, a0, b0, &a, &b);
            // eraAnp brings the right ascension into 0 to 2 pi, as it may come out negative near 0
            // h. Declination needs no such step, and both are turned into degrees.
            sum += eraAnp(a) * DegreesPerRadian + b * DegreesPerRadian;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PixelToSkyErfa)->Unit(benchmark::kMillisecond);

// ---- A photograph's pixels through its WCS ------------------------------------------------------

constexpr int PhotoPoints = 1000000;

// Scatters the points over a 3000 x 2000 picture: i = 1 gives (1919, 729). The largest product is
// about 10^11, so the multiplication is done in 64 bits before the remainder is taken.
QList<QPointF> photoPixels()
{
    QList<QPointF> pixels;
    pixels.reserve(PhotoPoints);
    for (int i = 0; i < PhotoPoints; ++i)
        pixels.append(QPointF(double(qint64(i) * 7919 % 3000), double(qint64(i) * 104729 % 2000)));
    return pixels;
}

// A million pixels through PhotoWcs.
void BM_PhotoPixelsToSkyOurs(benchmark::State &state)
{
    // The header is parsed once before timing, as in the wcslib loop, so both measure the
    // conversion alone.
    const PhotoWcs wcs = PhotoWcs::FromHeader(SolvedPhotoHeader());
    const QList<QPointF> pixels = photoPixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(wcs.pixelsToSky(pixels));
}
BENCHMARK(BM_PhotoPixelsToSkyOurs)->Unit(benchmark::kMillisecond);

// The same pixels through a bare wcslib loop: wcspih once, then wcsp2s on plain arrays.
void BM_PhotoPixelsToSkyWcslib(benchmark::State &state)
{
    // A copy that may be written to, because wcspih takes a non-const buffer.
    QByteArray header = SolvedPhotoHeader();
    int rejected = 0, found = 0;
    wcsprm *wcs = nullptr;
    // A FITS header consists of records of 80 characters, so the size divided by 80 is the number
    // of records. Success alone is not enough: found must be at least 1, or wcs has no first
    // element to use.
    if (wcspih(header.data(), int(header.size() / 80), WCSHDR_all, 0, &rejected, &found, &wcs) != 0 || found < 1) {
        state.SkipWithError("wcspih");
        return;
    }
    wcsset(wcs);
    const QList<QPointF> pixels = photoPixels();
    // Pixel, intermediate and world coordinates need two numbers a point, phi and theta one. They
    // are allocated once, outside the timing.
    std::vector<double> pixcrd(2 * PhotoPoints), imgcrd(2 * PhotoPoints), world(2 * PhotoPoints), phi(PhotoPoints),
        theta(PhotoPoints);
    std::vector<int> stat(PhotoPoints);
    for (auto _ : state) {
        for (int i = 0; i < PhotoPoints; ++i) {
            // FITS counts pixels from 1 and the list from 0, so (0, 0) becomes (1, 1). x and y
            // alternate in the array: point i lies at 2i and 2i + 1. Filling it is timed because
            // PhotoWcs also starts from the list of points.
            pixcrd[size_t(2 * i)] = pixels[i].x() + 1;
            pixcrd[size_t(2 * i + 1)] = pixels[i].y() + 1;
        }
        wcsp2s(wcs, PhotoPoints, 2, pixcrd.data(), imgcrd.data(), phi.data(), theta.data(), world.data(), stat.data());
        benchmark::DoNotOptimize(world.data());
    }
    // Frees the whole array that wcspih allocated, for which it needs the count in found.
    wcsvfree(&found, &wcs);
}
BENCHMARK(BM_PhotoPixelsToSkyWcslib)->Unit(benchmark::kMillisecond);

// ---- Association and radiant search ----------------------------------------------------------

QList<SkyTrailEnds> syntheticTrails(int n)
{
    // Two thirds from three radiants, the rest sporadic, over the August sky.
    std::mt19937 random(99);
    // All draws come from the one generator, captured by reference; a copy would repeat the same
    // numbers on each call.
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto offset = [](SkyPosition p, double d, double pa) { return OffsetBy(p, d, pa); };
    const SkyPosition radiants[] = {{48.9, 58.3}, {286, 59}, {340, -16}};
    QList<SkyTrailEnds> trails;
    trails.reserve(n);
    for (int i = 0; i < n; ++i) {
        SkyPosition start;
        double direction = uniform(0, 360);
        // Remainder 2 is sporadic and remainder 0 takes the first radiant. Remainder 1 takes the
        // second when i % 7 is 1, otherwise the third: i = 1 and 22 go to the second, i = 4 and 7
        // to the third. The second is thus rare, one trail in 21.
        if (i % 3 != 2) {
            const SkyPosition r = radiants[i % 3 == 0 ? 0 : (i % 7 == 1 ? 1 : 2)];
            start = offset(r, uniform(10, 50), uniform(0, 360));
            // The angle from the start towards the radiant, turned by 180 degrees, points away
            // from it, as a shower meteor flies. The scatter of up to 2 degrees keeps the trails
            // from meeting in one exact point.
            direction = PositionAngle(start, r) + 180 + uniform(-2, 2);
        } else {
            // Sporadic trails keep the random direction drawn above, so they point back to no
            // common place.
            start = offset({60, 40}, uniform(0, 60), uniform(0, 360));
        }
        trails.append({start, offset(start, uniform(3, 12), direction)});
    }
    return trails;
}

const QDateTime August(QDate(2025, 8, 12), QTime(22, 0), Qt::UTC);

QString trailDatabase()
{
    const QString path = workDir().filePath("trails.mdb");
    // An existing file is taken as complete, so the 100,000 trails are made and stored only once
    // for both stored-trail benchmarks.
    if (QFileInfo::exists(path))
        return path;
    const QList<SkyTrailEnds> trails = syntheticTrails(100000);
    MakeFilledDatabase(path,
                       "insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_start_ra, ob_start_dec, ob_end_ra, "
                       "ob_end_dec) values (?, ?, 'Red', ?, ?, ?, ?)",
                       int(trails.size()), [&](sqlite3_stmt *insert, int i) {
                           // Times run over 20,000 seconds, from 22:00:00 to 03:33:19 the next
                           // morning, and then start again. BM_AssociateTrails uses the same rule.
                           const QByteArray when = August.addSecs(i % 20000).toString("yyyy-MM-dd HH:mm:ss").toUtf8();
                           sqlite3_bind_int(insert, 1, i + 1);
                           // SQLITE_TRANSIENT makes SQLite copy the text, because when is
                           // destroyed as soon as this callback returns.
                           sqlite3_bind_text(insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
                           sqlite3_bind_double(insert, 3, trails[i].start.ra);
                           sqlite3_bind_double(insert, 4, trails[i].start.dec);
                           sqlite3_bind_double(insert, 5, trails[i].end.ra);
                           sqlite3_bind_double(insert, 6, trails[i].end.dec);
                       });
    return path;
}

// The table is loaded on the first call. Returning it by value is cheap, since a QList shares its
// data until one side changes it.
QList<Shower> showers()
{
    static const QList<Shower> table = LoadShowers(QStringLiteral(VELLUMSKY_DATA_DIR), QStringLiteral(VELLUMSKY_DATA_DIR));
    return table;
}

// Reads every stored trail's date-time and sky positions through the store; associates them
// when asked.
void readStored(benchmark::State &state, bool associate)
{
    ObservationStore store;
    store.Open(trailDatabase());
    // Built before the loop, so preparing the showers is not counted as association.
    const ShowerAssociator associator(showers(), std::nullopt);
    for (auto _ : state) {
        int sporadic = 0;
        store.OpenNamedQuery("OB_StarShow", 1024, [&](QueryResult &&chunk) {
            for (qsizetype i = 0; i < chunk.rows(); ++i) {
                const ResultRow r(chunk, i);
                const DateTimeValue when = r.readDateTime(Column::DateTime);
                const SkyPosition start{r.readFloat(Column::StartRa), r.readFloat(Column::StartDec)};
                const SkyPosition end{r.readFloat(Column::EndRa), r.readFloat(Column::EndDec)};
                // Both branches use the positions, so the reading cannot be optimized away when
                // association is off. The two runs then differ only in the association, and their
                // ratio shows what it adds to reading.
                if (associate)
                    sporadic += !associator.associate(start, end, QDateTime(when.date, when.time, Qt::UTC)).shower;
                else
                    sporadic += start.ra > end.ra;
            }
        });
        benchmark::DoNotOptimize(sporadic);
    }
}
void BM_ReadStoredTrails(benchmark::State &state) { readStored(state, false); }
void BM_AssociateStoredTrails(benchmark::State &state) { readStored(state, true); }
BENCHMARK(BM_ReadStoredTrails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssociateStoredTrails)->Unit(benchmark::kMillisecond);

// Association without a database, on trails already in memory; at 100,000 trails it is the
// baseline for the radiant search.
void BM_AssociateTrails(benchmark::State &state)
{
    const QList<SkyTrailEnds> trails = syntheticTrails(int(state.range(0)));
    const ShowerAssociator associator(showers(), std::nullopt);
    for (auto _ : state) {
        int sporadic = 0;
        for (int i = 0; i < trails.size(); ++i)
            sporadic += !associator.associate(trails[i].start, trails[i].end, August.addSecs(i % 20000)).shower;
        benchmark::DoNotOptimize(sporadic);
    }
}
BENCHMARK(BM_AssociateTrails)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RadiantSearch(benchmark::State &state)
{
    const QList<SkyTrailEnds> trails = syntheticTrails(int(state.range(0)));
    // The tables made once per program are made before timing, so that neither size pays for them.
    benchmark::DoNotOptimize(FindRadiants(syntheticTrails(1000), 10));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindRadiants(trails, 10));
}
BENCHMARK(BM_RadiantSearch)->Arg(100000)->Unit(benchmark::kMillisecond);
// Registered separately because its pass count is fixed at one, while the smaller size lets the
// library choose.
BENCHMARK(BM_RadiantSearch)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Drawing the default chart's 2400 x 1700 field from the catalogues, with and without labels.
void drawChart(benchmark::State &state, const ChartDecoration &decoration)
{
    const QList<CatalogueStar> stars = readStarCatalogue(QLatin1String(DefaultStarCatalogue));
    const QList<SkyArc> arcs = readConstellationArcs(QLatin1String(DefaultConstellationArcs));
    const GnomonicProjection projection(48, 58, 60, 2400, 1700);
    // Without stars the loop would time an almost empty chart, so the benchmark ends with an error
    // instead.
    if (stars.isEmpty()) {
        state.SkipWithError("no star catalogue");
        return;
    }
    // The catalogues are read before this loop, so only the drawing is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(renderStarChart(projection, stars, arcs, 6.5, decoration));
}

void BM_DrawChartUnlabelled(benchmark::State &state) { drawChart(state, ChartDecoration()); }
BENCHMARK(BM_DrawChartUnlabelled)->Unit(benchmark::kMillisecond);

void BM_DrawChartLabelled(benchmark::State &state) { drawChart(state, LabelledChart()); }
BENCHMARK(BM_DrawChartLabelled)->Unit(benchmark::kMillisecond);

// The night-vision run with the panel open is held against the open panel by day, so its bar
// covers the night conversion and not the panel. The last bar checks growth: ten times the trails
// may take at most 10.5 times as long, so 2 s at 100,000 allows 21 s at 1,000,000.
VELLUMSKY_BENCH_MAIN(RatioBar{"BM_DrawChartLabelled", "BM_DrawChartUnlabelled", 1.5},
                     RatioBar{"BM_DragStepSkyPanelOpen", "BM_DragStepSkyPanelClosed", 1.1},
                     RatioBar{"BM_DragStepNightVision", "BM_DragStepSkyPanelClosed", 1.1},
                     RatioBar{"BM_DragStepNightVisionSkyPanelOpen", "BM_DragStepSkyPanelOpen", 1.2},
                     RatioBar{"BM_PixelToSkyOurs", "BM_PixelToSkyErfa", 3.0},
                     RatioBar{"BM_PhotoPixelsToSkyOurs", "BM_PhotoPixelsToSkyWcslib", 2.0},
                     RatioBar{"BM_AssociateStoredTrails", "BM_ReadStoredTrails", 2.0},
                     RatioBar{"BM_RadiantSearch/100000", "BM_AssociateTrails/100000", 10.0},
                     RatioBar{"BM_RadiantSearch/1000000", "BM_RadiantSearch/100000", 10.5})
