/*
 * Two commands of the tool: one draws a star chart from catalogue files, the other writes the
 * program's icon. Both hand the command line to a parser, check what it gives and write a file
 * only once the checks have passed. A refused chart option returns through fail with the option's
 * name or a short reason. The chart's labels come back from the drawing itself, and the optional
 * CSV is made from that same list.
 */
#include "commands.h"
#include "tool_support.h"

#include "chart/app_icon.h"
#include "chart/bitmap_file.h"
#include "common/whole_file.h"
#include "sky/chart_projection.h"
#include "skychart/star_chart.h"

#include "observations/sessions.h"

#include <QBuffer>
#include <QFileInfo>
#include <QCommandLineParser>

namespace tool {

// Runs in three stages: the options are declared with their defaults, checked one after another,
// and passed on to WriteStarChart. The checks stop at the first bad value, so one message names
// one problem even when several options are wrong.
int chart(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption ra("ra", "Centre right ascension, degrees", "deg", "48");
    const QCommandLineOption dec("dec", "Centre declination, degrees", "deg", "58");
    const QCommandLineOption field("field", "Field across the width, degrees", "deg", "60");
    const QCommandLineOption width("width", "Width, pixels", "px", "2400");
    const QCommandLineOption height("height", "Height, pixels", "px", "1700");
    const QCommandLineOption stars("stars", "Bright Star Catalogue file", "path", DefaultStarCatalogue);
    const QCommandLineOption arcs("arcs", "Constellation outlines file", "path", DefaultConstellationArcs);
    const QCommandLineOption out("out", "Chart bitmap to write (its .projection file beside it)", "path", "SkyChart.BMP");
    const QCommandLineOption noLabels("no-labels", "Draw no labels, ecliptic or grid numbers");
    const QCommandLineOption labelStyle("label-style", "Constellations by their full names or abbreviations", "names|abbreviations",
                                        "names");
    const QCommandLineOption labelsCsv("labels", "Also write one CSV row per label drawn", "file");
    const QCommandLineOption named("named-stars", "The bright stars' names (xplanet's marker list)", "path", DefaultNamedStars);
    const QCommandLineOption radiants("radiants", "Draw the radiants of the showers active then (UT; a date alone: 0h UT)",
                                      "YYYY-MM-DD[ HH:MM]");
    parser.addOptions({ra, dec, field, width, height, stars, arcs, out, noLabels, labelStyle, labelsCsv, named, radiants});
    parse(parser, arguments, QStringLiteral("Draws a gnomonic star chart as a 24-bit bitmap, labelled."));

    // The conversions give 0 for text that is no number, and 0 is a valid right ascension and
    // declination, so the flags are what tells "0" from "abc".
    bool okW = false, okH = false, okF = false, okRa = false, okDec = false;
    const int w = parser.value(width).toInt(&okW), h = parser.value(height).toInt(&okH);
    const double fieldDeg = parser.value(field).toDouble(&okF);
    const double raDeg = parser.value(ra).toDouble(&okRa), decDeg = parser.value(dec).toDouble(&okDec);
    // Written as "within" so that NaN is refused too.
    if (!okRa || !(raDeg >= 0 && raDeg <= 360))
        return fail(QStringLiteral("--ra must be a number from 0 to 360"));
    if (!okDec || !(decDeg >= -90 && decDeg <= 90))
        return fail(QStringLiteral("--dec must be a number from -90 to 90"));
    // The width's field stays below 150 degrees because a gnomonic projection stretches without
    // limit as the field nears 180.
    if (!okF || !(fieldDeg >= 0.1 && fieldDeg < 150))
        return fail(QStringLiteral("--field must be a number from 0.1 to below 150 (degrees across the width)"));
    // The product is taken in 64 bits: 100000 by 100000 is 10,000,000,000 pixels, which would
    // overflow an int before the comparison with the limit.
    if (!okW || !okH || w <= 0 || h <= 0 || qint64(w) * h > MaxBitmapPixels)
        return fail(QStringLiteral("invalid size"));
    const QString style = parser.value(labelStyle);
    if (style != QLatin1String("names") && style != QLatin1String("abbreviations"))
        return fail(QStringLiteral("--label-style must be \"names\" or \"abbreviations\""));
    // With --no-labels the decoration starts empty and the named stars' file is not passed on.
    // Radiants are added further down in either case, so the two options can be combined.
    ChartDecoration decoration = parser.isSet(noLabels) ? ChartDecoration() : LabelledChart(parser.value(named));
    decoration.abbreviations = style == QLatin1String("abbreviations");
    if (parser.isSet(radiants)) {
        QString when = parser.value(radiants).trimmed();
        // Ten characters is the length of a date alone: "2001-08-12" becomes "2001-08-12 00:00".
        // Text of another length goes to the parser as it is and is refused there if it does not
        // fit.
        if (when.size() == 10)
            when += QStringLiteral(" 00:00");
        const QDateTime ut = ParseUtText(when);
        if (!ut.isValid())
            return fail(QStringLiteral("--radiants \"%1\" is no UT date (YYYY-MM-DD) or date and time").arg(parser.value(radiants)));
        decoration.radiantsAt = ut;
        decoration.showers = showerTable(QFileInfo(parser.value(out)).absoluteFilePath());
    }
    const QList<ChartLabel> labels = WriteStarChart(parser.value(out), *MakeChartProjection({raDeg, decDeg, fieldDeg, w, h}),
                                                    parser.value(stars), parser.value(arcs), decoration);
    // Must follow the drawing, since the rows are the labels that WriteStarChart returned.
    if (parser.isSet(labelsCsv))
        WriteFileWhole(parser.value(labelsCsv), ChartLabelsCsv(labels));
    return 0;
}

// Encodes the icon into memory first and touches the target path only when that has succeeded.
int icon(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SIZE"), QStringLiteral("Pixels across"));
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The PNG file to write"));
    parse(parser, arguments, QStringLiteral("Writes the program's icon as a PNG file."));
    const QStringList args = parser.positionalArguments();
    bool ok = false;
    // With a wrong number of arguments ok stays false, so the single test below covers a missing
    // path, a size that is no number and a size outside 8 to 1024.
    const int size = args.size() == 2 ? args[0].toInt(&ok) : 0;
    // showHelp ends the process with status 2, so the code below can rely on there being two
    // arguments.
    if (!ok || size < 8 || size > 1024)
        parser.showHelp(2);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!DrawAppIcon(size).save(&buffer, "PNG"))
        return fail(QStringLiteral("cannot draw the icon"));
    // Written whole or not at all: a full disk leaves no partial file.
    WriteFileWhole(args[1], png);
    return 0;
}

} // namespace tool
