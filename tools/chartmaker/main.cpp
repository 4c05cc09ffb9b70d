// Generates a gnomonic star chart as a 24-bit Windows bitmap.
#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "regional/memo_text.h"
#include "star_chart.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

// Returns 2 for a bad size or field, 1 when no stars are read or writing throws a VellumError, and
// 0 on success.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Makes a gnomonic star chart bitmap");
    parser.addHelpOption();
    const QCommandLineOption ra("ra", "Centre right ascension, degrees", "deg", "48");
    const QCommandLineOption dec("dec", "Centre declination, degrees", "deg", "58");
    const QCommandLineOption field("field", "Field across the width, degrees", "deg", "60");
    const QCommandLineOption width("width", "Width, pixels", "px", "2400");
    const QCommandLineOption height("height", "Height, pixels", "px", "1700");
    const QCommandLineOption stars("stars", "Bright Star Catalogue file", "path", "/usr/share/xplanet/stars/BSC");
    const QCommandLineOption arcs("arcs", "Constellation outlines file", "path", "/usr/share/xplanet/arcs/constellations");
    const QCommandLineOption out("out", "Chart bitmap to write", "path", "SkyChart.BMP");
    parser.addOptions({ra, dec, field, width, height, stars, arcs, out});
    // Prints a message and exits by itself for help or an unknown option, so the code below sees
    // only parsed options.
    parser.process(app);

    const int w = parser.value(width).toInt(), h = parser.value(height).toInt();
    const double fieldDeg = parser.value(field).toDouble();
    // Text that is not a number converts to 0 and is rejected here too. A field under 150 degrees
    // keeps the middle of the left and right edges within 75 degrees of the centre, inside the
    // projection's cutoff of about 78.
    if (w <= 0 || h <= 0 || fieldDeg <= 0 || fieldDeg >= 150) {
        std::fprintf(stderr, "chartmaker: invalid size or field\n");
        return 2;
    }
    const QList<CatalogueStar> catalogue = readStarCatalogue(parser.value(stars));
    // An empty catalogue stops the run before anything is written.
    if (catalogue.isEmpty()) {
        std::fprintf(stderr, "chartmaker: no stars read from %s\n", qPrintable(parser.value(stars)));
        return 1;
    }
    const GnomonicProjection projection(parser.value(ra).toDouble(), parser.value(dec).toDouble(), fieldDeg, w, h);
    Bitmap chart;
    chart.pixels = renderStarChart(projection, catalogue, readConstellationArcs(parser.value(arcs)));
    chart.format.bitsPerPixel = 24;
    try {
        const QString target = parser.value(out);
        WriteBitmapFile(target, chart);
        const QFileInfo info(target);
        // The projection description goes beside the bitmap under the same base name, so
        // SkyChart.BMP gets SkyChart.projection. Only the last suffix is dropped: a.b.bmp gives
        // a.b.projection. It is written second, so an exception from the bitmap write leaves no
        // new description behind.
        WriteFileWhole(info.path() + u'/' + info.completeBaseName() + QStringLiteral(".projection"),
                       projectionDescription(projection).toUtf8());
    } catch (const VellumError &e) {
        std::fprintf(stderr, "chartmaker: %s\n", e.what());
        return 1;
    }
    return 0;
}
