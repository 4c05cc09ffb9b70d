// Bitmap reading, chart reset, drag step and export against their baselines.
#include "app/form1.h"
#include "bench_support.h"
#include "chart/bitmap_file.h"
#include "chart/chart_canvas.h"
#include "control/photo_view.h"
#include "photo/plate_solver.h"
#include "observations/schema.h"
#include "ui_form1.h"

#include <QFile>
#include <QImageReader>
#include <QWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <random>
#include <memory>

namespace {

// Times chart and photograph work next to plainer baselines: raw copies, raw writes, Qt's own
// reader, or the same job at another size or zoom. The helpers at the top make input files in the
// work directory and hand out paths, so the timed loops start from finished files and, where a
// window is needed, from a constructed form. A drag benchmark must also wait until its window is
// exposed before the shared drag loop runs. The list at the end pairs each measured name with its
// baseline and the highest accepted ratio.
Bitmap noiseChart(int w, int h, int bpp)
{
    Bitmap b;
    b.pixels = QImage(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run. The arithmetic is unsigned 32-bit, so
    // overflow in the step below wraps and is well defined.
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<quint32 *>(b.pixels.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is forced to 0xFF, as Format_RGB32 expects. The colour takes the
            // generator's upper 24 bits, because the lowest bits of such a power-of-two generator
            // repeat after very few steps.
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    b.format.bitsPerPixel = bpp;
    return b;
}

// A program folder with a chart of the given size, made once per size.
QString programFolder(int size)
{
    const QString folder = workDir().filePath(QString("chart%1").arg(size));
    // The chart's presence stands for the whole folder: the database is made in the same branch
    // and is not checked separately.
    if (!QFile::exists(folder + "/SkyChart.BMP")) {
        QDir().mkpath(folder);
        WriteBitmapFile(folder + "/SkyChart.BMP", noiseChart(size, size, 24));
        CreateObservationDatabase(folder + "/SkyDB.mdb");
    }
    return folder + u'/';
}

// Both readers get this one file, so they decode the same bytes. At 24 bits a row of 4000 pixels
// takes 12,000 bytes, already a multiple of four, so the rows need no padding.
QString file24()
{
    const QString path = workDir().filePath("read24.bmp");
    if (!QFile::exists(path))
        WriteBitmapFile(path, noiseChart(4000, 3000, 24));
    return path;
}

void BM_ReadOurs(benchmark::State &state)
{
    const QString path = file24();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBitmapFile(path));
}
BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond);

void BM_ReadQt(benchmark::State &state)
{
    const QString path = file24();
    for (auto _ : state) {
        // A new reader for each pass: after one read the old one stands behind the image and would
        // have nothing left to deliver.
        QImageReader reader(path);
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_ReadQt)->Unit(benchmark::kMillisecond);

void BM_ShowCleanChart(benchmark::State &state)
{
    TForm1 form(programFolder(int(state.range(0))), RegionalSettings());
    // The form, and with it the loading of the chart, is finished before this loop, so only the
    // reset is timed.
    for (auto _ : state)
        form.ShowCleanChart();
}
BENCHMARK(BM_ShowCleanChart)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The first drawing after a reset pays for the one copy of the pixels.
void BM_FirstDrawAfterReset(benchmark::State &state)
{
    TForm1 form(programFolder(8000), RegionalSettings());
    for (auto _ : state) {
        // The reset puts the canvas back to sharing its pixels with the kept chart. Without it
        // only the first pass would pay for the copy and the later ones would time a bare
        // setPixel. It is kept out of the timing because BM_ShowCleanChart measures it.
        state.PauseTiming();
        form.ShowCleanChart();
        state.ResumeTiming();
        form.Canvas()->setPixel(1, 1, clBlack);
    }
}
BENCHMARK(BM_FirstDrawAfterReset)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State &state)
{
    // 256,000,000 bytes, the size of an 8000 x 8000 chart at four bytes a pixel.
    const qsizetype bytes = qsizetype(8000) * 8000 * 4;
    std::unique_ptr<char[]> from(new char[bytes]), to(new char[bytes]);
    // Writing to the source first gives it real memory pages; untouched pages would make the later
    // reads cheaper than reading a real image.
    std::memset(from.get(), 1, size_t(bytes));
    std::memset(to.get(), 2, size_t(bytes));
    for (auto _ : state) {
        // The target is allocated inside the timed loop on purpose: an image that detaches from
        // shared pixels also needs new memory, and first use of those pages is part of the cost.
        std::unique_ptr<char[]> fresh(new char[bytes]);
        std::memcpy(fresh.get(), from.get(), size_t(bytes));
        benchmark::DoNotOptimize(fresh.get());
    }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

// One drag step: the image moves and the view repaints.
void BM_DragStep(benchmark::State &state)
{
    TForm1 form(programFolder(int(state.range(0))), RegionalSettings());
    form.show();
    // A window that is not yet exposed does not repaint, so the drag steps would be timed without
    // their drawing. The handle is tested first because it is null until the native window exists.
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    dragStepLoop(state, form);
}
BENCHMARK(BM_DragStep)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The same drag step with the chart view at 200 %.
void BM_DragStepZoom200(benchmark::State &state)
{
    TForm1 form(programFolder(int(state.range(0))), RegionalSettings());
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    form.zoomChart(+2, std::nullopt); // 100, 150, 200 %
    // ChartZoom counts steps, not per cent: 0 is 100 %, 1 is 150 %, 2 is 200 %. At another step
    // the ratio to the unzoomed drag would mean nothing, so the benchmark ends before its loop.
    if (form.ChartZoom() != 2) {
        state.SkipWithError("not at 200 %");
        return;
    }
    dragStepLoop(state, form);
}
BENCHMARK(BM_DragStepZoom200)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_Export(benchmark::State &state)
{
    // The noise is made and converted before timing, so the loop holds only the writing of the
    // 32-bit chart.
    Bitmap chart = ConvertTo32(noiseChart(8000, 8000, 24));
    const QString path = workDir().filePath("Export.bmp");
    for (auto _ : state)
        WriteBitmapFile(path, chart);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainWrite(benchmark::State &state)
{
    const QByteArray bytes(qsizetype(8000) * 8000 * 4 + 54, 'x');
    const QString path = workDir().filePath("plain.bin");
    for (auto _ : state) {
        QFile f(path);
        // Truncating makes every pass write the whole file again from length zero.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
    }
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- A solved photograph ------------------------------------------------------------------------

// A night's photograph, 3000 x 2000 JPEG: a dark noisy sky with stars, and its solution beside it.
const QString &solvedPhotograph()
{
    // The lambda runs on the first call only, and later calls get the same path. Unlike the chart
    // files, the photograph is not looked up on disk first, so it is written once in each run that
    // asks for it.
    static const QString path = [] {
        const QString file = workDir().filePath("night.jpg");
        QImage sky(3000, 2000, QImage::Format_RGB32);
        std::mt19937 random(5);
        std::normal_distribution<double> noise(22, 6);
        for (int y = 0; y < sky.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(sky.scanLine(y));
            for (int x = 0; x < sky.width(); ++x) {
                // Clamping keeps the rare far values of the noise inside a byte. Blue is g + 3,
                // which fits up to g = 252, more than 38 deviations above the mean of 22.
                const int g = std::clamp(int(noise(random)), 0, 255);
                line[x] = qRgb(g, g, g + 3);
            }
        }
        for (int i = 0; i < 3000; ++i) {
            // Star centres lie in 2..2997 by 2..1997, so the 3 x 3 block around each stays inside
            // the 3000 x 2000 image and setPixel needs no bounds test.
            const int x = int(random() % 2996) + 2, y = int(random() % 1996) + 2;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sky.setPixel(x + dx, y + dy, (dx == 0 && dy == 0) ? qRgb(250, 250, 250) : qRgb(140, 140, 140));
        }
        sky.save(file, "JPEG", 92);
        // The solution's name is derived from the photograph's, which is how opening the
        // photograph finds it. The file is closed when the lambda returns, so it is complete
        // before anyone gets the path.
        QFile wcs(SolutionPath(file));
        wcs.open(QIODevice::WriteOnly);
        wcs.write(SolvedPhotoHeader());
        return file;
    }();
    return path;
}

// Opening it as the window does: bytes and their hash, EXIF, pixels, the solution, the catalogue's
// stars drawn over a copy (the catalogue read once, as the window keeps it).
void BM_OpenSolvedPhotograph(benchmark::State &state)
{
    const QString path = solvedPhotograph();
    const QList<CatalogueStar> stars = readStarCatalogue(QLatin1String(DefaultStarCatalogue));
    for (auto _ : state) {
        const PhotoView view = OpenPhotoView(path, stars);
        // Without a projection the catalogue's stars could not be placed and the pass would do
        // less work, so the result is reported as an error rather than as a fast time.
        if (!view.projection)
            state.SkipWithError("not solved");
        benchmark::DoNotOptimize(view.photo.pixels.constBits());
    }
}
BENCHMARK(BM_OpenSolvedPhotograph)->Unit(benchmark::kMillisecond);

// Reading the image alone.
void BM_ReadPhotographImage(benchmark::State &state)
{
    const QString path = solvedPhotograph();
    for (auto _ : state) {
        QImageReader reader(path);
        // Orientation from the EXIF data is left out, so the baseline is the decoding and the
        // pixel format alone.
        reader.setAutoTransform(false);
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ReadPhotographImage)->Unit(benchmark::kMillisecond);

} // namespace

// A benchmark with an argument is named with it, as in "BM_DragStep/8000", and the bars must use
// that full name. The bars between sizes check that cost does not follow the pixel count: the 8000
// chart has 64 times the pixels of the 1000 one, yet its reset may take only 1.5 times as long.
VELLUMSKY_BENCH_MAIN(RatioBar{"BM_OpenSolvedPhotograph", "BM_ReadPhotographImage", 1.2},
                     RatioBar{"BM_ReadOurs", "BM_ReadQt", 1.2},
                     RatioBar{"BM_ShowCleanChart/8000", "BM_ShowCleanChart/1000", 1.5},
                     RatioBar{"BM_FirstDrawAfterReset", "BM_PlainCopy", 1.5},
                     RatioBar{"BM_DragStep/8000", "BM_DragStep/1000", 1.2},
                     RatioBar{"BM_DragStepZoom200/8000", "BM_DragStep/8000", 1.2},
                     RatioBar{"BM_Export", "BM_PlainWrite", 1.5})
