/*
 * Reads star and constellation text files, paints them through a projection and keeps the
 * resulting bitmap paired with a projection file. Rendering works from back to front: grid,
 * ecliptic, outlines, stars, then labels. Writing appends the bitmap's size and SHA-256 to the
 * projection's description, and the later check compares that record with the chart on disk, so
 * both sides must agree on the key names and on how the projection path is derived. Replacing a
 * chart backs up the existing pair first and then goes through the same writing path.
 */
#include "skychart/star_chart.h"

#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "common/whole_file.h"
#include "sky/constellations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>

namespace {

// Splits each line into fields at white space after cutting it at the first '#'. Blank and
// comment-only lines vanish, and a file that cannot be opened gives the same empty list as an
// empty one.
QList<QStringList> dataLines(const QString &path)
{
    QList<QStringList> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd()) {
        QString line = in.readLine();
        const qsizetype hash = line.indexOf(u'#');
        if (hash >= 0)
            line.truncate(hash);
        const QStringList fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (!fields.isEmpty())
            lines.append(fields);
    }
    return lines;
}

// Draws the sky path between points, breaking it where it leaves the drawable sky.
void drawSkyPolyline(QPainter &p, const ChartProjection &proj, const QList<std::pair<double, double>> &points)
{
    QPainterPath path;
    bool open = false;
    for (const auto &[ra, dec] : points) {
        const auto px = proj.project(ra, dec);
        if (!px) {
            open = false;
            continue;
        }
        if (open)
            path.lineTo(*px);
        else
            path.moveTo(*px);
        open = true;
    }
    p.drawPath(path);
}

} // namespace

// Fields are declination in degrees, right ascension in hours and magnitude; further fields are
// ignored. Hours become degrees by 15, so 5.5 is stored as 82.5. A line with fewer fields or a
// non-numeric one is dropped silently.
QList<CatalogueStar> readStarCatalogue(const QString &path)
{
    QList<CatalogueStar> stars;
    for (const QStringList &f : dataLines(path)) {
        bool okDec = false, okRa = false, okMag = false;
        if (f.size() < 3)
            continue;
        const double dec = f[0].toDouble(&okDec), raHours = f[1].toDouble(&okRa), mag = f[2].toDouble(&okMag);
        if (okDec && okRa && okMag)
            stars.append({raHours * 15.0, dec, mag});
    }
    return stars;
}

// Each line holds declination and hours for both ends, and its comment names the two stars,
// separated by a comma. The comment is therefore data here, which is why the line is not read
// through dataLines.
QList<SkyArc> readConstellationArcs(const QString &path)
{
    QList<SkyArc> arcs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return arcs;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QString comment = line.section(u'#', 1);
        const QStringList f = line.section(u'#', 0, 0).simplified().split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 4)
            continue;
        bool ok[4];
        const double v[4] = {f[0].toDouble(&ok[0]), f[1].toDouble(&ok[1]), f[2].toDouble(&ok[2]), f[3].toDouble(&ok[3])};
        if (!(ok[0] && ok[1] && ok[2] && ok[3]))
            continue;
        SkyArc arc{v[1] * 15.0, v[0], v[3] * 15.0, v[2], comment.section(u',', 0, 0).trimmed(), comment.section(u',', 1).trimmed(),
                   {}, {}, {}};
        arc.constellation = ConstellationOfStar(arc.name1);
        if (arc.constellation.isEmpty())
            arc.constellation = ConstellationOfStar(arc.name2);
        // When neither star name yields a constellation, the arc inherits that of the arc before
        // it, so the order of lines in the file matters.
        if (arc.constellation.isEmpty() && !arcs.isEmpty())
            arc.constellation = arcs.last().constellation;
        arc.letter1 = BayerLetterOf(arc.name1);
        arc.letter2 = BayerLetterOf(arc.name2);
        arcs.append(arc);
    }
    return arcs;
}

// Leaves radiantsAt unset, so a chart decorated this way asks for labels but no radiants.
ChartDecoration LabelledChart(const QString &namedStars)
{
    ChartDecoration decoration;
    decoration.labels = true;
    decoration.namedStars = readNamedStars(namedStars);
    return decoration;
}

QImage renderStarChart(const ChartProjection &proj, const QList<CatalogueStar> &stars, const QList<SkyArc> &arcs,
                       double faintestMagnitude, const ChartDecoration &decoration, QList<ChartLabel> *labels)
{
    QImage image(proj.width(), proj.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Grid: hour circles every 15 degrees (great circles, so straight), declination every 10.
    p.setPen(QPen(QColor(200, 205, 225), 1));
    for (int ra = 0; ra < 360; ra += 15) {
        QList<std::pair<double, double>> pts;
        for (double dec = -80; dec <= 80.01; dec += 1)
            pts.append({double(ra), dec});
        drawSkyPolyline(p, proj, pts);
    }
    for (int dec = -80; dec <= 80; dec += 10) {
        QList<std::pair<double, double>> pts;
        // Running through 360 closes the circle. Declination circles are generally curved on the
        // chart, hence the half-degree steps.
        for (double ra = 0; ra <= 360.01; ra += 0.5)
            pts.append({ra, double(dec)});
        drawSkyPolyline(p, proj, pts);
    }

    if (decoration.labels)
        DrawEcliptic(p, proj);

    // Constellation outlines: great-circle arcs, straight lines between their projected ends.
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (const SkyArc &a : arcs) {
        // An arc is drawn only if both ends project; otherwise it is left out whole, not clipped.
        const auto p1 = proj.project(a.ra1Deg, a.dec1Deg), p2 = proj.project(a.ra2Deg, a.dec2Deg);
        if (p1 && p2)
            p.drawLine(*p1, *p2);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const CatalogueStar &s : stars) {
        if (s.magnitude > faintestMagnitude)
            continue;
        const auto px = proj.project(s.raDeg, s.decDeg);
        // The 10 pixel margin keeps stars centred just outside the image whose discs still reach
        // into it.
        if (!px || px->x() < -10 || px->y() < -10 || px->x() > proj.width() + 10 || px->y() > proj.height() + 10)
            continue;
        // With a limit of 6.5, a star of magnitude 6.5 gets radius 0.9 and one of magnitude 1 gets
        // 6.675.
        const double radius = 0.9 + 1.05 * (faintestMagnitude - s.magnitude);
        p.drawEllipse(*px, radius, radius);
    }
    // If neither labels nor radiants are asked for, the caller's list is left untouched. The
    // pointer may be null when the caller does not want the labels.
    if (decoration.labels || decoration.radiantsAt) {
        QList<ChartLabel> drawn = DecorateStarChart(p, proj, stars, arcs, decoration);
        if (labels)
            *labels = std::move(drawn);
    }
    p.end();
    return image;
}

// Only the last suffix is replaced: "SkyChart.1.BMP" gives "SkyChart.1.projection", which is the
// name the backups use. Cutting at the first dot would point a backup at the current chart's
// projection.
QString ProjectionFilePath(const QString &chartPath)
{
    const QFileInfo info(chartPath);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".projection");
}

QList<ChartLabel> WriteStarChart(const QString &chartPath, const ChartProjection &projection, const QString &starCatalogue,
                                 const QString &constellationArcs, const ChartDecoration &decoration)
{
    // An empty catalogue stops the work before anything is written, whereas missing constellation
    // arcs merely give a chart without outlines.
    const QList<CatalogueStar> catalogue = readStarCatalogue(starCatalogue);
    if (catalogue.isEmpty())
        throw VellumError(QStringLiteral("No stars read from \"%1\"").arg(starCatalogue));
    Bitmap chart;
    QList<ChartLabel> labels;
    chart.pixels = renderStarChart(projection, catalogue, readConstellationArcs(constellationArcs), 6.5, decoration, &labels);
    chart.format.bitsPerPixel = 24;
    // Encoded once, because the record must describe exactly the bytes that go to disk.
    const QByteArray bitmap = EncodeBitmap(chart);
    // Never a new chart beside an old projection: every later sky position would be wrong.
    WriteFilesTogether({{chartPath, bitmap},
                        {ProjectionFilePath(chartPath), (projection.description() + ChartFileRecord(bitmap)).toUtf8()}});
    return labels;
}

QString ChartFileRecord(const QByteArray &chartFileBytes)
{
    return QStringLiteral("chart_file_bytes = %1\nchart_file_sha256 = %2\n")
        .arg(chartFileBytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(chartFileBytes, QCryptographicHash::Sha256).toHex()));
}

// Throws only on a proven mismatch. A projection file that is absent, larger than 64 KiB or
// unreadable is passed over without an error.
void CheckProjectionBelongsToChart(const QString &chartPath)
{
    const QString projectionPath = ProjectionFilePath(chartPath);
    QFile projection(projectionPath);
    if (!QFileInfo(projectionPath).isFile() || QFileInfo(projectionPath).size() > (1 << 16)
        || !projection.open(QIODevice::ReadOnly))
        return;
    QString bytes, sha256;
    for (const QString &line : QString::fromUtf8(projection.readAll()).split(u'\n')) {
        const QString key = line.section(u'=', 0, 0).trimmed(), value = line.section(u'=', 1).trimmed();
        if (key == QLatin1String("chart_file_bytes"))
            bytes = value;
        else if (key == QLatin1String("chart_file_sha256"))
            sha256 = value.toLower();
    }
    // A file with neither key has nothing to compare and is accepted. With just one of them the
    // check goes on, and the empty other value makes it fail.
    if (bytes.isEmpty() && sha256.isEmpty())
        return;
    QFile chart(chartPath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool read = chart.open(QIODevice::ReadOnly) && hash.addData(&chart);
    if (!read || QString::number(chart.size()) != bytes || QString::fromLatin1(hash.result().toHex()) != sha256)
        throw VellumError(QStringLiteral("The projection file \"%1\" was written for another chart than \"%2\" (its "
                                         "size or checksum differ): it is not used, and the chart has no sky positions. "
                                         "Draw the pair again with New Chart, or put back the projection file of this "
                                         "chart.")
                              .arg(QDir::toNativeSeparators(projectionPath), QDir::toNativeSeparators(chartPath)));
}

// Returns the backup's file name without its folder, or an empty string when there was nothing to
// keep.
QString ReplaceChartKeepingBackup(const QString &folder, const ChartProjection &projection,
                                  const QString &starCatalogue, const QString &constellationArcs,
                                  const ChartDecoration &decoration)
{
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString chart = dir + QStringLiteral("SkyChart.BMP"), described = ProjectionFilePath(chart);
    QString backup;
    if (QFileInfo::exists(chart) || QFileInfo::exists(described)) {
        int n = 1;
        // A number counts as free only if neither file of the pair uses it: a lone
        // "SkyChart.1.projection" moves the backup on to 2.
        while (QFileInfo::exists(dir + QStringLiteral("SkyChart.%1.BMP").arg(n))
               || QFileInfo::exists(dir + QStringLiteral("SkyChart.%1.projection").arg(n)))
            ++n;
        backup = QStringLiteral("SkyChart.%1.BMP").arg(n);
        // The files are copied, not renamed, so the current pair stays in place until the new one
        // is written. A failed copy throws before that happens.
        for (const auto &[from, to] : {std::pair{chart, dir + backup},
                                       std::pair{described, dir + QStringLiteral("SkyChart.%1.projection").arg(n)}}) {
            if (QFileInfo::exists(from) && !QFile::copy(from, to))
                throw VellumError(QStringLiteral("Cannot keep \"%1\" as \"%2\"; the chart is left as it was").arg(from, to));
        }
    }
    WriteStarChart(chart, projection, starCatalogue, constellationArcs, decoration);
    return backup;
}
