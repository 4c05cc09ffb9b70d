/*
 * Runs an external plate solver on a photograph, judges its solution and saves the accepted WCS
 * header beside the photograph. SolvePhotograph does each run in a temporary folder, where
 * runSolver polls the process, passes its output on and ends it on cancel or timeout. The star
 * residuals then decide whether a second run with a stronger distortion model is worth trying and
 * which of the two counts. The saved file is written last, after the checks, and DescribeSolution
 * can later work out the same geometric figures from it alone.
 */
#include "photo/plate_solver.h"

#include "common/errors.h"
#include "common/whole_file.h"
#include "photo/photo_wcs.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fitsio.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// With fewer matched stars a solution is refused, and no second fit is tried.
constexpr int LeastMatches = 15;

// A first fit worse than this starts the second run; it does not refuse the solution by itself.
constexpr double GoodResidual = 0.3; // pixels, 90th percentile

double percentile90(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: for 15 values ceil(13.5) = 14, so index 13, the 14th smallest. No values give
    // 0, which looks like a perfect fit, so callers check the count as well.
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(std::ceil(0.9 * double(values.size()))) - 1)];
}

// The outcome of one run. The flag crashed is set only when the process did not start; one that
// starts and ends without its result files is merely not solved. The residuals are filled only for
// a solved run.
struct Run {
    bool solved = false;
    bool timedOut = false, cancelled = false, crashed = false;
    QString output; // the solver's last words
    QList<double> residuals;
};

// One run of the solver in `folder`; the wall-clock limit ends it however it runs.
Run runSolver(const SolveRequest &request, const QString &folder, int sipOrder,
              const std::function<void(const QString &)> &progress, const std::function<bool()> &cancelled)
{
    const QString base = folder + QStringLiteral("/photo");
    // The three result files read back later are .solved, .corr and .wcs; outputs not needed are
    // set to none. The scale bounds are the field's width in degrees. The solver's limit counts
    // CPU time, so the wall clock is watched separately below.
    QStringList args{QStringLiteral("--overwrite"), QStringLiteral("--no-plots"), QStringLiteral("--dir"), folder,
                     QStringLiteral("--temp-dir"), folder, QStringLiteral("--out"), QStringLiteral("photo"),
                     // Measured: without it wide fields came back "solved" far off; a bound on the
                     // sources keeps the CPU limit honest; no downsampling (distortion fits diverge).
                     QStringLiteral("--crpix-center"), QStringLiteral("--objs"), QStringLiteral("100"),
                     QStringLiteral("--tweak-order"), QString::number(sipOrder), QStringLiteral("--scale-units"),
                     QStringLiteral("degwidth"), QStringLiteral("--scale-low"), QString::number(request.fieldLowDeg),
                     QStringLiteral("--scale-high"), QString::number(request.fieldHighDeg), QStringLiteral("--cpulimit"),
                     QString::number(request.limitSeconds), QStringLiteral("--cancel"), base + QStringLiteral(".cancel"),
                     QStringLiteral("--new-fits"), QStringLiteral("none"), QStringLiteral("--match"), QStringLiteral("none"),
                     QStringLiteral("--rdls"), QStringLiteral("none"), QStringLiteral("--index-xyls"), QStringLiteral("none"),
                     QStringLiteral("--solved"), base + QStringLiteral(".solved"), QStringLiteral("--corr"),
                     base + QStringLiteral(".corr"), QStringLiteral("--wcs"), base + QStringLiteral(".wcs")};
    // Fixed notation with six decimals: the default format would shorten 123.456789 to 123.457 and
    // write tiny values with an exponent.
    if (request.near)
        args << QStringLiteral("--ra") << QString::number(request.near->ra, 'f', 6) << QStringLiteral("--dec")
             << QString::number(request.near->dec, 'f', 6) << QStringLiteral("--radius")
             << QString::number(request.nearRadiusDeg);
    args << QFileInfo(request.solverImage.isEmpty() ? request.photo : request.solverImage).absoluteFilePath();

    QProcess solver;
    solver.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group: the engine it starts ends with it.
    solver.setChildProcessModifier([] { ::setpgid(0, 0); });
    solver.start(request.solver, args);
    Run run;
    if (!solver.waitForStarted(10000)) {
        run.output = solver.errorString();
        run.crashed = true;
        return run;
    }
    // Kept now because processId() gives 0 once the process has ended, and kill() with 0 would
    // signal this program's own group. The child made itself a group leader, so its process id is
    // also the group's.
    const qint64 group = solver.processId();
    // Ten seconds beyond the solver's own CPU limit, so that it can normally stop by itself first:
    // a limit of 60 s gives 70 s.
    QDeadlineTimer limit(qint64(request.limitSeconds) * 1000 + 10000);
    QDeadlineTimer endBy; // after the cancel file: the grace before the group is signalled
    bool cancelling = false;
    // Wakes five times a second at the least, to pass on output and ask about cancelling. Both
    // callbacks run on the calling thread.
    while (!solver.waitForFinished(200)) {
        const QByteArray said = solver.readAll();
        if (!said.isEmpty()) {
            run.output += QString::fromLocal8Bit(said);
            if (progress) {
                // One read can bring several lines; only the last is shown as progress, while
                // run.output keeps them all.
                const QStringList lines = QString::fromLocal8Bit(said).split(u'\n', Qt::SkipEmptyParts);
                if (!lines.isEmpty())
                    progress(lines.last().trimmed());
            }
        }
        // Done once per run. If the limit has already passed, the run counts as timed out even
        // when the caller wants to cancel too.
        if (!cancelling && ((cancelled && cancelled()) || limit.hasExpired())) {
            run.cancelled = !limit.hasExpired();
            run.timedOut = limit.hasExpired();
            cancelling = true;
            // The file's mere existence asks the solver to stop; it has three seconds before
            // signals follow.
            QFile cancel(base + QStringLiteral(".cancel"));
            cancel.open(QIODevice::WriteOnly);
            endBy.setRemainingTime(3000);
        }
        // The negative id addresses the whole group: first SIGTERM, then SIGKILL if the solver is
        // still there two seconds later.
        if (cancelling && endBy.hasExpired()) {
            ::kill(-pid_t(group), SIGTERM);
            if (!solver.waitForFinished(2000)) {
                ::kill(-pid_t(group), SIGKILL);
                solver.waitForFinished(2000);
            }
            break;
        }
    }
    // Whatever it left running in its group ends too.
    ::kill(-pid_t(group), SIGKILL);
    run.output += QString::fromLocal8Bit(solver.readAll());
    // Result files that appeared just before the end are ignored, so a stopped run is never
    // reported as solved.
    if (run.cancelled || run.timedOut)
        return run;
    // The files decide, not the exit code.
    run.solved = QFileInfo::exists(base + QStringLiteral(".solved")) && QFileInfo::exists(base + QStringLiteral(".wcs"));
    if (run.solved)
        run.residuals = MatchResiduals(base + QStringLiteral(".corr"));
    return run;
}

// The figures of a solution of a photograph of that size.
void describe(SolveResult &r, const PhotoWcs &wcs, int width, int height)
{
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const auto at = [&](double x, double y) { return wcs.pixelToSky(QPointF(x, y)); };
    const auto centre = at(cx, cy), left = at(0, cy), right = at(width - 1, cy), top = at(cx, 0), bottom = at(cx, height - 1);
    // The point named east is ten pixels to the right in the image, whichever way the sky runs
    // there. Up is a smaller y, as row 0 is the top.
    const auto up = at(cx, cy - 10), east = at(cx + 10, cy);
    if (!centre || !left || !right || !top || !bottom || !up || !east)
        return;
    r.centre = *centre;
    // The outermost pixel centres are width - 1 steps apart, so the distance is stretched to whole
    // pixels: 10 degrees across 101 pixels becomes 10 * 101 / 100 = 10.1. The width must be more
    // than 1.
    r.fieldWidthDeg = AngularDistance(*left, *right) * width / (width - 1);
    r.fieldHeightDeg = AngularDistance(*top, *bottom) * height / (height - 1);
    r.scaleArcsecPerPixel = AngularDistance(*centre, *up) / 10 * 3600;
    // The remainder brings the difference into -180 to 180 across north: up at 350 and right at 80
    // differ by -270, which becomes +90, so flipped.
    const double upAngle = PositionAngle(*centre, *up), rightAngle = PositionAngle(*centre, *east);
    r.rotationDeg = upAngle;
    // Right of up by +90 degrees (north to east) is east to the right: the sky mirrored.
    r.parity = std::remainder(rightAngle - upAngle, 360.0) > 0 ? QStringLiteral("flipped") : QStringLiteral("normal");
}

} // namespace

QString SolutionPath(const QString &photo)
{
    const QFileInfo info(photo);
    // Only the last suffix is replaced: "a.b.jpg" gives "a.b.wcs". Photographs in one folder that
    // differ only in their suffix share one solution.
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".wcs");
}

// The distance in pixels between each star as found in the photograph and as the solution places
// it. A table that cannot be opened or read gives an empty list, which SolvePhotograph then
// refuses as too few matches.
QList<double> MatchResiduals(const QString &corrPath)
{
    QList<double> residuals;
    fitsfile *fits = nullptr;
    int status = 0;
    if (fits_open_table(&fits, QFile::encodeName(corrPath).constData(), READONLY, &status) != 0)
        return residuals;
    long rows = 0;
    int fx = 0, fy = 0, ix = 0, iy = 0;
    fits_get_num_rows(fits, &rows, &status);
    fits_get_colnum(fits, CASEINSEN, const_cast<char *>("field_x"), &fx, &status);
    fits_get_colnum(fits, CASEINSEN, const_cast<char *>("field_y"), &fy, &status);
    fits_get_colnum(fits, CASEINSEN, const_cast<char *>("index_x"), &ix, &status);
    fits_get_colnum(fits, CASEINSEN, const_cast<char *>("index_y"), &iy, &status);
    // cfitsio calls do nothing once status holds an error, so this one check covers the row count
    // and all four column lookups.
    if (status == 0 && rows > 0) {
        const size_t count = size_t(rows);
        std::vector<double> a(count), b(count), c(count), d(count);
        fits_read_col(fits, TDOUBLE, fx, 1, 1, rows, nullptr, a.data(), nullptr, &status);
        fits_read_col(fits, TDOUBLE, fy, 1, 1, rows, nullptr, b.data(), nullptr, &status);
        fits_read_col(fits, TDOUBLE, ix, 1, 1, rows, nullptr, c.data(), nullptr, &status);
        fits_read_col(fits, TDOUBLE, iy, 1, 1, rows, nullptr, d.data(), nullptr, &status);
        if (status == 0)
            for (long i = 0; i < rows; ++i)
                residuals.append(std::hypot(a[size_t(i)] - c[size_t(i)], b[size_t(i)] - d[size_t(i)]));
    }
    // A status of its own, so that an earlier read error is not carried into the closing.
    int closing = 0;
    fits_close_file(fits, &closing);
    return residuals;
}

// Fills in the geometry only: the match count and the residuals come from the solver's table,
// which went with its temporary folder.
SolveResult DescribeSolution(const QString &photo)
{
    SolveResult r;
    r.wcsPath = SolutionPath(photo);
    const PhotoWcs wcs = PhotoWcs::FromFile(r.wcsPath);
    // A size of 1 is refused too, because describe() divides by the size less one.
    if (wcs.imageWidth() <= 1 || wcs.imageHeight() <= 1)
        throw VellumError(QStringLiteral("The solution \"%1\" does not give the photograph's size").arg(r.wcsPath));
    describe(r, wcs, wcs.imageWidth(), wcs.imageHeight());
    r.solved = true;
    return r;
}

SolveResult SolvePhotograph(const SolveRequest &request, const std::function<void(const QString &)> &progress,
                            const std::function<bool()> &cancelled)
{
    SolveResult result;
    QElapsedTimer clock;
    clock.start();
    // Returns a copy of the result as filled so far, so a late refusal still carries the match
    // count and the residual.
    auto refuse = [&](const QString &why) {
        result.solved = false;
        result.why = why;
        result.seconds = clock.elapsed() / 1000.0;
        return result;
    };
    if (!QFileInfo(request.photo).isFile())
        return refuse(QStringLiteral("There is no photograph \"%1\"").arg(request.photo));
    // Accepts a bare name found on the PATH or a path to an executable file.
    if (QStandardPaths::findExecutable(request.solver).isEmpty() && !QFileInfo(request.solver).isExecutable())
        return refuse(QStringLiteral("The plate solver is not installed: install the Debian packages astrometry.net and "
                                     "astrometry-data-tycho2-10-19"));
    QTemporaryDir folder;
    if (!folder.isValid())
        return refuse(QStringLiteral("No temporary folder for the solver: %1").arg(folder.errorString()));

    int order = 2;
    Run run = runSolver(request, folder.path(), order, progress, cancelled);
    // These cases leave solved false as well, so they must be told apart before the message about
    // too few stars.
    if (run.cancelled)
        return refuse(QStringLiteral("Cancelled."));
    if (run.timedOut)
        return refuse(QStringLiteral("Not solved within %1 s (the time limit).").arg(request.limitSeconds));
    if (run.crashed)
        return refuse(QStringLiteral("The solver did not start: %1").arg(run.output.trimmed()));
    if (!run.solved)
        return refuse(QStringLiteral("Not solved: too few stars matched the catalogue's patterns (clouds, a blank or "
                                     "blurred photograph, or a field outside %1 to %2 degrees)")
                          .arg(request.fieldLowDeg)
                          .arg(request.fieldHighDeg));
    QByteArray header = ReadWcsHeader(folder.path() + QStringLiteral("/photo.wcs"));
    double p90 = percentile90(run.residuals);
    if (run.residuals.size() >= LeastMatches && p90 > GoodResidual) {
        // A stronger distortion model, kept only when it clearly does better.
        if (progress)
            progress(QStringLiteral("Fitting the distortion again (SIP order 3) ..."));
        // A separate folder keeps the two runs' files apart.
        QTemporaryDir again;
        // This run gets the full time limit again. If it is cancelled, times out or fails, the
        // first solution stands.
        const Run third = again.isValid() ? runSolver(request, again.path(), 3, progress, cancelled) : Run();
        const double p90third = percentile90(third.residuals);
        // A first fit of 0.8 pixels is replaced only by one of 0.4 or better that also rests on at
        // least 30 stars.
        if (third.solved && third.residuals.size() >= 30 && p90third <= p90 / 2) {
            // The run, its residual, the order and the header change together, so the figures
            // reported belong to the header saved.
            run = third;
            p90 = p90third;
            order = 3;
            header = ReadWcsHeader(again.path() + QStringLiteral("/photo.wcs"));
        }
    }
    result.matches = int(run.residuals.size());
    result.residualP90 = p90;
    result.sipOrder = order;
    if (result.matches < LeastMatches)
        return refuse(QStringLiteral("Not solved: only %1 stars matched (at least %2 are needed)").arg(result.matches).arg(LeastMatches));
    const PhotoWcs wcs = PhotoWcs::FromHeader(header);
    describe(result, wcs, wcs.imageWidth(), wcs.imageHeight());
    // Allows five percent beyond the hint: 20 to 40 degrees accepts 19 to 42. Written as a
    // negation so that a NaN width is refused too.
    if (!(result.fieldWidthDeg >= request.fieldLowDeg * 0.95 && result.fieldWidthDeg <= request.fieldHighDeg * 1.05))
        return refuse(QStringLiteral("Not solved: the solution's field (%1 degrees) is outside the hint, %2 to %3")
                          .arg(result.fieldWidthDeg, 0, 'f', 2)
                          .arg(request.fieldLowDeg)
                          .arg(request.fieldHighDeg));
    result.wcsPath = SolutionPath(request.photo);
    // Nothing is written before this point, so a refused or cancelled attempt leaves an earlier
    // solution as it was.
    WriteFileWhole(result.wcsPath, header);
    result.solved = true;
    result.seconds = clock.elapsed() / 1000.0;
    return result;
}
