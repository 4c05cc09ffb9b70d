// Peak memory after start-up with an 8000 x 8000 chart, against its bar:
// 2.2 times the chart's 32-bit pixel size plus 100 MB.
#include "app/form1.h"
#include "chart/bitmap_file.h"
#include "observations/schema.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long peakKilobytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    constexpr int Side = 8000;
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The chart file is made in a child process, so that making it does not count here.
    const pid_t child = fork();
    if (child == 0) {
        Bitmap chart;
        chart.pixels = QImage(Side, Side, QImage::Format_RGB32);
        chart.pixels.fill(Qt::white);
        chart.format.bitsPerPixel = 24;
        WriteBitmapFile(folder + "SkyChart.BMP", chart);
        _exit(CreateObservationDatabase(folder + "SkyDB.mdb").isEmpty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "could not make the chart\n");
        return 1;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long before = peakKilobytes();
    TForm1 form(folder, RegionalSettings());
    form.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    form.ShowCleanChart(); // a reset shares the pixels: no second copy
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    const double pixelsMB = double(Side) * Side * 4 / (1024.0 * 1024.0);
    const double barMB = 2.2 * pixelsMB + 100;
    const double peakMB = peakKilobytes() / 1024.0;
    std::printf("chart %dx%d, 32-bit pixels %.0f MB\n", Side, Side, pixelsMB);
    std::printf("peak memory before the window %.0f MB, after start-up %.0f MB\n", before / 1024.0, peakMB);
    std::printf("bar 2.2 x %.0f MB + 100 MB = %.0f MB: %s\n", pixelsMB, barMB, peakMB <= barMB ? "within" : "OVER");
    std::printf("chart loaded: %s\n", form.DisplayedPixels() ? "yes" : "no");
    return peakMB <= barMB && form.DisplayedPixels() ? 0 : 1;
}
