// Peak memory after start-up with an 8000 x 8000 chart, against its bar:
// 2.2 times the chart's 32-bit pixel size plus 100 MB. And the peak memory a search adds, with
// 100,000 and with 1,000,000 rows: ten times the rows may take at most ten times the memory.
#include "app/form1.h"
#include "chart/bitmap_file.h"
#include "observations/schema.h"
#include "search_folder.h"
#include "ui_form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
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

// What a search of that many rows adds to the peak memory of a started window, in kilobytes;
// -1 when it could not be measured. The folder is made and the search run in child processes,
// so that each starts afresh.
long searchPeakGrowthKb(const QString &folder, int rows, int argc, char **argv)
{
    const pid_t maker = fork();
    if (maker == 0) {
        MakeSearchFolder(folder, rows);
        _exit(0);
    }
    int status = 0;
    waitpid(maker, &status, 0);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        QApplication app(argc, argv);
        TForm1 form(folder + u'/', RegionalSettings());
        form.ui()->cbb_Query->setEditText("ShowAll");
        form.ui()->CheckBox_Color->setChecked(true);
        const long before = peakKilobytes();
        form.guard([&] { form.btn3Click(); });
        const long growth = peakKilobytes() - before;
        const bool listed = form.Memo2Text().count(u'\n') == rows;
        dprintf(fds[1], "%ld", listed ? growth : -1);
        _exit(0);
    }
    close(fds[1]);
    char text[32] = {};
    const ssize_t got = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    waitpid(child, &status, 0);
    return got > 0 ? std::atol(text) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir searchDir;
    const long small = searchPeakGrowthKb(searchDir.filePath("small"), 100000, argc, argv);
    const long large = searchPeakGrowthKb(searchDir.filePath("large"), 1000000, argc, argv);
    const bool searchWithin = small > 0 && large > 0 && large <= 10 * small;
    std::printf("a search adds %.0f MB with 100,000 rows, %.0f MB with 1,000,000 (ratio %.2f, bar 10): %s\n",
                small / 1024.0, large / 1024.0, small > 0 ? double(large) / small : 0.0,
                searchWithin ? "within" : "OVER");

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
    return peakMB <= barMB && form.DisplayedPixels() && searchWithin ? 0 : 1;
}
