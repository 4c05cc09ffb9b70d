// Sky positions and night vision: the drag step with the Sky panel's read-out and in night
// vision, and pixels to RA/Dec in bulk.
#include "app/form1.h"
#include "app/sky_panel.h"
#include "bench_support.h"
#include "chart/bitmap_file.h"
#include "common/whole_file.h"
#include "observations/schema.h"
#include "sky/gnomonic_projection.h"
#include "sky/star_chart.h"
#include "ui_form1.h"

#include <QDir>
#include <QWindow>

#include <erfa.h>

#include <cmath>

namespace {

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
        WriteFileWhole(ProjectionFilePath(folder + "/SkyChart.BMP"), ProjectionDescription(Projection).toUtf8());
        CreateObservationDatabase(folder + "/SkyDB.mdb");
    }
    return folder + u'/';
}

// One drag step with the pointer moving over the chart; the Sky panel open or closed, in night
// vision or not.
void dragSteps(benchmark::State &state, bool skyPanel, bool night = false)
{
    TForm1 form(skyFolder(), RegionalSettings());
    if (form.NightVisionOn() != night)
        form.NightVision1Click();
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    if (skyPanel)
        form.SkyPanel1Click();
    if (form.SkyPanelWidget()->isVisible() != skyPanel || !form.Projection())
        state.SkipWithError("the Sky panel is not as asked");
    form.PanAnchor = QPoint(500, 500);
    int step = 0;
    for (auto _ : state) {
        const int dx = (step++ % 2) ? 1 : -1;
        form.Image1MouseMove(Qt::LeftButton, QPoint(500 + dx, 500));
        form.ui()->ScrollBox1->repaint();
        benchmark::DoNotOptimize(form.ui()->Image1->pos());
    }
}
void BM_DragStepSkyPanelOpen(benchmark::State &state) { dragSteps(state, true); }
void BM_DragStepSkyPanelClosed(benchmark::State &state) { dragSteps(state, false); }
void BM_DragStepNightVision(benchmark::State &state) { dragSteps(state, false, true); }
BENCHMARK(BM_DragStepSkyPanelOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStepNightVision)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStepSkyPanelClosed)->Unit(benchmark::kMicrosecond);

constexpr int Points = 1000000;

QPoint pointAt(int i) { return QPoint(int((qint64(i) * 7919) % ChartSide), int((qint64(i) * 13 + i / ChartSide) % ChartSide)); }

void BM_PixelToSkyOurs(benchmark::State &state)
{
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < Points; ++i) {
            const SkyPosition p = Projection.pixelToSky(pointAt(i));
            sum += p.ra + p.dec;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PixelToSkyOurs)->Unit(benchmark::kMillisecond);

// The same points straight through ERFA: plane coordinates, then eraTpsts.
void BM_PixelToSkyErfa(benchmark::State &state)
{
    const double scale = Projection.pixelsPerUnit(), a0 = 48 / DegreesPerRadian, b0 = 58 / DegreesPerRadian;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < Points; ++i) {
            const QPoint px = pointAt(i);
            const double xi = (ChartSide / 2.0 - (px.x() + 0.5)) / scale, eta = (ChartSide / 2.0 - (px.y() + 0.5)) / scale;
            double a = 0, b = 0;
            eraTpsts(xi, eta, a0, b0, &a, &b);
            sum += eraAnp(a) * DegreesPerRadian + b * DegreesPerRadian;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PixelToSkyErfa)->Unit(benchmark::kMillisecond);

} // namespace

VELLUMSKY_BENCH_MAIN(RatioBar{"BM_DragStepSkyPanelOpen", "BM_DragStepSkyPanelClosed", 1.1},
                     RatioBar{"BM_DragStepNightVision", "BM_DragStepSkyPanelClosed", 1.1},
                     RatioBar{"BM_PixelToSkyOurs", "BM_PixelToSkyErfa", 3.0})
