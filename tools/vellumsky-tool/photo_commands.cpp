/*
 * Solves a photograph of the sky, and turns pixels of a solved one into sky positions. The two
 * commands meet in the solution file beside the photograph: solve has it made, and photoSky finds
 * it through SolutionPath, so a photograph must be solved before its pixels can be asked for.
 * Results go to standard output as CSV, while the solver's progress goes to standard error.
 */
#include "commands.h"
#include "tool_support.h"

#include "chart/photograph_file.h"
#include "common/errors.h"
#include "photo/photo_wcs.h"
#include "photo/plate_solver.h"

#include <QTemporaryDir>

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace tool {

// Fills a SolveRequest from the options, refusing bad values before the solver starts, then prints
// one header and one line of results. A photograph that could not be solved prints no CSV and
// returns the solver's reason through fail().
int solve(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PHOTO"), QStringLiteral("The photograph (JPEG, PNG, TIFF, FITS, PGM)"));
    const QCommandLineOption field("field-deg", "The field's width: LOW:HIGH degrees", "LOW:HIGH", "1:90");
    const QCommandLineOption near("near", "Near this place: RA,DEC,RADIUS degrees", "RA,DEC,RADIUS");
    const QCommandLineOption limit("limit", "Give up after this many seconds", "SECONDS", "120");
    parser.addOptions({field, near, limit});
    parse(parser, arguments,
          QStringLiteral("Solves a photograph of the sky offline with astrometry.net's solve-field and keeps the "
                         "solution beside it (NAME.wcs)."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    SolveRequest request;
    request.photo = parser.positionalArguments().first();
    const QStringList range = parser.value(field).split(u':');
    bool okLow = false, okHigh = false;
    request.fieldLowDeg = range.value(0).toDouble(&okLow);
    request.fieldHighDeg = range.value(1).toDouble(&okHigh);
    if (range.size() != 2 || !okLow || !okHigh || !(request.fieldLowDeg > 0 && request.fieldLowDeg < request.fieldHighDeg
                                                    && request.fieldHighDeg <= 180))
        return fail(QStringLiteral("--field-deg must be LOW:HIGH, degrees, 0 < LOW < HIGH <= 180"));
    // Without --near the request keeps its default place and radius. With it, all three numbers
    // must be there: "83.6,22,10" means a radius of 10 degrees around RA 83.6, Dec 22. The negated
    // range tests refuse NaN here too.
    if (parser.isSet(near)) {
        const QStringList p = parser.value(near).split(u',');
        bool ok[3] = {false, false, false};
        const double ra = p.value(0).toDouble(&ok[0]), dec = p.value(1).toDouble(&ok[1]), radius = p.value(2).toDouble(&ok[2]);
        if (p.size() != 3 || !ok[0] || !ok[1] || !ok[2] || !(ra >= 0 && ra <= 360) || !(dec >= -90 && dec <= 90)
            || !(radius > 0 && radius <= 180))
            return fail(QStringLiteral("--near must be RA,DEC,RADIUS in degrees"));
        request.near = SkyPosition{ra, dec};
        request.nearRadiusDeg = radius;
    }
    bool okLimit = false;
    // toInt() takes whole numbers only, so "1.5" is refused; the upper end, 86400 seconds, is one
    // day.
    request.limitSeconds = parser.value(limit).toInt(&okLimit);
    if (!okLimit || request.limitSeconds < 1 || request.limitSeconds > 86400)
        return fail(QStringLiteral("--limit must be whole seconds from 1 to 86400"));
    // The folder and what is in it are removed when this object is destroyed, so it must outlive
    // SolvePhotograph, which is given an image that may lie there. request.photo keeps naming the
    // original.
    QTemporaryDir copies;
    try {
        request.solverImage = SolverReadableCopy(request.photo, copies.path());
    } catch (const VellumError &e) {
        return fail(e.message());
    }
    // Progress is passed on line by line to standard error, so redirecting standard output gives a
    // clean CSV file.
    const SolveResult r = SolvePhotograph(request, [](const QString &said) {
        std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
    });
    if (!r.solved)
        return fail(r.why);
    std::printf("centre_ra_deg,centre_dec_deg,field_width_deg,field_height_deg,scale_arcsec_px,rotation_deg,parity,solved_s\n"
                "%.6f,%.6f,%.4f,%.4f,%.4f,%.3f,%s,%.1f\n",
                r.centre.ra, r.centre.dec, r.fieldWidthDeg, r.fieldHeightDeg, r.scaleArcsecPerPixel, r.rotationDeg,
                r.parity.toLatin1().constData(), r.seconds);
    return 0;
}

// Reads all pixels before printing anything, so a bad number leaves no half-written CSV behind.
// The whole list is then converted in a single call.
int photoSky(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PHOTO"), QStringLiteral("A photograph solved before (NAME.wcs beside it)"));
    parser.addPositionalArgument(QStringLiteral("X Y"), QStringLiteral("Pixels: 0-based, the top-left pixel's centre at 0,0, "
                                                                       "row 0 the file's first stored row"));
    parse(parser, arguments, QStringLiteral("The sky positions of a solved photograph's pixels, as CSV."));
    const QStringList args = parser.positionalArguments();
    // One photograph and whole X Y pairs: 3 or 5 arguments pass, while 4 leave an X without its Y
    // and show the help.
    if (args.size() < 3 || (args.size() - 1) % 2 != 0)
        parser.showHelp(2);
    const QString wcsPath = SolutionPath(args[0]);
    if (!QFileInfo::exists(wcsPath))
        return fail(QStringLiteral("\"%1\" is not solved yet (no %2): vellumsky-tool solve %1").arg(args[0], wcsPath));
    const PhotoWcs wcs = PhotoWcs::FromFile(wcsPath);
    QList<QPointF> pixels;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        bool okX = false, okY = false;
        const double x = args[i].toDouble(&okX), y = args[i + 1].toDouble(&okY);
        if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
            return fail(QStringLiteral("\"%1 %2\" is no pixel").arg(args[i], args[i + 1]));
        pixels.append(QPointF(x, y));
    }
    const QList<std::optional<SkyPosition>> sky = wcs.pixelsToSky(pixels);
    // sky runs parallel to pixels, one entry for each. A pixel without a sky position keeps its
    // line with the last two fields empty, as in "10,20,,", so output lines still match the pairs
    // given. The QByteArray temporaries live until printf returns, which keeps their constData()
    // pointers valid.
    std::printf("x,y,ra_deg,dec_deg\n");
    for (qsizetype i = 0; i < pixels.size(); ++i)
        std::printf("%s,%s,%s,%s\n", QByteArray::number(pixels[i].x(), 'g', 10).constData(),
                    QByteArray::number(pixels[i].y(), 'g', 10).constData(),
                    sky[i] ? QByteArray::number(sky[i]->ra, 'f', 6).constData() : "",
                    sky[i] ? QByteArray::number(sky[i]->dec, 'f', 6).constData() : "");
    return 0;
}

} // namespace tool
