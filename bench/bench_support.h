#pragma once

#include "observations/schema.h"

#include <benchmark/benchmark.h>

// Benchmarks of the lower layers run without a window system, as their libraries have none.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QCoreApplication>
using BenchApplication = QCoreApplication;
#endif
#include <QByteArray>
#include <QPoint>
#include <QSettings>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A folder for the files one benchmark program makes, removed at exit.
inline QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A new observation database in the work folder, filled in one transaction; its path.
inline QString FilledDatabase(const QString &name, const std::function<void(QSqlDatabase &)> &fill)
{
    const QString file = workDir().filePath(name);
    CreateObservationDatabase(file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(file);
        db.open();
        db.transaction();
        fill(db);
        db.commit();
    }
    QSqlDatabase::removeDatabase("fill");
    return file;
}

// A solver's header: TAN with SIP distortion of order 2, 3000 x 2000 pixels over about 40 degrees.
inline QByteArray SolvedPhotoHeader()
{
    QByteArray header;
    auto card = [&](const char *key, const QByteArray &value) {
        header += (QByteArray(key).leftJustified(8, ' ') + "= " + value.rightJustified(20, ' ')).leftJustified(80, ' ');
    };
    card("SIMPLE", "T");
    card("NAXIS", "0");
    card("WCSAXES", "2");
    card("CTYPE1", "'RA---TAN-SIP'");
    card("CTYPE2", "'DEC--TAN-SIP'");
    card("CRVAL1", "80.0");
    card("CRVAL2", "25.0");
    card("CRPIX1", "1500.5");
    card("CRPIX2", "1000.5");
    card("CD1_1", "-0.0125");
    card("CD1_2", "0.002");
    card("CD2_1", "0.002");
    card("CD2_2", "0.0125");
    card("A_ORDER", "2");
    card("A_0_2", "1.0E-7");
    card("A_1_1", "-2.0E-7");
    card("A_2_0", "3.0E-7");
    card("B_ORDER", "2");
    card("B_0_2", "-1.0E-7");
    card("B_1_1", "2.0E-7");
    card("B_2_0", "1.5E-7");
    card("IMAGEW", "3000");
    card("IMAGEH", "2000");
    header += QByteArray("END").leftJustified(80, ' ');
    return header;
}

// Drag steps of the chart by one pixel to and fro, each repainting the view.
template <class Form>
void dragStepLoop(benchmark::State &state, Form &form)
{
    form.Image1MouseDown(Qt::LeftButton, QPoint(500, 500));
    int step = 0;
    for (auto _ : state) {
        const int dx = (step++ % 2) ? 1 : -1;
        form.Image1MouseMove(Qt::LeftButton, QPoint(500 + dx, 500));
        form.ui()->ScrollBox1->repaint();
        benchmark::DoNotOptimize(form.ui()->Image1->pos());
    }
}

// A bar: the benchmark named `ours` must take at most `bar` times the `baseline` of the same run.
struct RatioBar {
    std::string ours, baseline;
    double bar;
};

// Console output plus, at the end, each measured ratio against its bar.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioBar> bars) : m_bars(std::move(bars)) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                m_times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %-36s %8s %6s\n", "measured", "baseline", "ratio", "bar");
        for (const RatioBar &b : m_bars) {
            if (!m_times.count(b.ours) || !m_times.count(b.baseline))
                continue;
            const double ratio = m_times[b.ours] / m_times[b.baseline];
            std::printf("%-44s %-36s %8.2f %6.2f %s\n", b.ours.c_str(), b.baseline.c_str(), ratio, b.bar,
                        ratio <= b.bar ? "within" : "OVER");
            if (!(ratio <= b.bar))
                m_over = true;
        }
    }
    // True when a ratio was over its bar.
    bool anyOver() const { return m_over; }

private:
    std::vector<RatioBar> m_bars;
    std::map<std::string, double> m_times;
    bool m_over = false;
};

#define VELLUMSKY_BENCH_MAIN(...)                                                                                      \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        BenchApplication app(argc, argv);                                                                              \
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workDir().path());                          \
        benchmark::Initialize(&argc, argv);                                                                            \
        RatioReporter reporter(std::vector<RatioBar>{__VA_ARGS__});                                                    \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                                                  \
        benchmark::Shutdown();                                                                                         \
        return reporter.anyOver() ? 1 : 0;                                                                             \
    }
