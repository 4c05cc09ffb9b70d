/*
 * Writes the names, numbers and radiant marks onto a star chart and reports where each text went.
 * DecorateStarChart offers each label as a list of candidate boxes to one Placer, which grants the
 * first that is free and remembers it, so the order of the sections is the order of priority:
 * radiants, grid, constellations, star names, letters, ecliptic. Marks are drawn at once, texts
 * only at the end from the queue of granted boxes. A label without room is dropped silently.
 * ChartLabelsCsv turns the returned list into a table.
 */
#include "skychart/chart_labels.h"

#include "sky/chart_projection.h"
#include "sky/constellations.h"
#include "sky/solar.h"
#include "sky/sphere.h"
#include "skychart/star_chart.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

constexpr double BrightStar = 4.0; // labels never cover a star brighter than this

// Colours of the chart's ink: night vision maps them by their lightness like the rest.
const QColor ConstellationInk(95, 95, 95), StarInk(0, 0, 0), GridInk(95, 105, 150), EclipticInk(140, 95, 20),
    RadiantInk(150, 0, 0);

// Places label boxes: inside the chart, clear of bright stars and of the boxes already placed.
class Placer {
public:
    Placer(QSize chart, QList<QRectF> stars) : m_chart(QRectF(QPointF(0, 0), QSizeF(chart))), m_stars(std::move(stars)) {}

    // All boxes and discs are in chart pixels. Boxes that merely touch at an edge do not count as
    // overlapping, so labels may stand side by side.
    bool free(const QRectF &box) const
    {
        if (!m_chart.contains(box))
            return false;
        for (const QRectF &taken : m_taken)
            if (taken.intersects(box))
                return false;
        for (const QRectF &star : m_stars) {
            // The star's disc against the box: the box's point nearest its centre.
            const QPointF c = star.center();
            const double r = star.width() / 2;
            // Clamping the centre to the box gives that nearest point. A star at (10, 10) with
            // radius 4 and a box from x = 13 at the same height are 3 apart, so the box is
            // refused.
            const double nx = std::clamp(c.x(), box.left(), box.right()), ny = std::clamp(c.y(), box.top(), box.bottom());
            if ((nx - c.x()) * (nx - c.x()) + (ny - c.y()) * (ny - c.y()) < r * r)
                return false;
        }
        return true;
    }
    // The first free box among the candidates, taken; none when every one is covered.
    std::optional<QRect> take(const QList<QRectF> &candidates)
    {
        // Whole pixels, as drawn and listed.
        for (const QRectF &candidate : candidates)
            if (const QRect box = candidate.toAlignedRect(); free(QRectF(box))) {
                // Recorded at once, so each later call has to keep clear of it; nothing is ever
                // given back.
                m_taken.append(QRectF(box));
                return box;
            }
        return std::nullopt;
    }

private:
    QRectF m_chart;
    QList<QRectF> m_stars;
    QList<QRectF> m_taken;
};

struct Style {
    QFont font;
    QColor ink;
};

// Radius in pixels: 0.9 at the faintest magnitude and 1.05 more for each magnitude brighter. With
// a limit of 6.5, magnitude 4 gives 3.525 and magnitude 0 gives 7.725.
double starRadius(double magnitude, double faintest) { return 0.9 + 1.05 * (faintest - magnitude); }

// Boxes around a point at a distance `gap`: right, left, above, below, then the corners.
QList<QRectF> around(QPointF at, QSizeF size, double gap)
{
    // The order is the order of preference, as Placer takes the first free box. The corners move
    // by 0.7 of the gap in x and y, which puts the box's corner about one gap from the point.
    const double w = size.width(), h = size.height();
    return {QRectF(at.x() + gap, at.y() - h / 2, w, h),         QRectF(at.x() - gap - w, at.y() - h / 2, w, h),
            QRectF(at.x() - w / 2, at.y() - gap - h, w, h),     QRectF(at.x() - w / 2, at.y() + gap, w, h),
            QRectF(at.x() + gap * 0.7, at.y() - gap * 0.7 - h, w, h), QRectF(at.x() + gap * 0.7, at.y() + gap * 0.7, w, h),
            QRectF(at.x() - gap * 0.7 - w, at.y() - gap * 0.7 - h, w, h),
            QRectF(at.x() - gap * 0.7 - w, at.y() + gap * 0.7, w, h)};
}

// Boxes centred on a point, then moved a little in eight directions.
QList<QRectF> centredNear(QPointF at, QSizeF size)
{
    QList<QRectF> boxes;
    const QRectF centred(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height());
    boxes.append(centred);
    // Goes outwards ring by ring, so the label stays as near its point as it can. Steps are 0.8 of
    // the text height in both directions: a height of 20 moves it by 16, 32 and 48 pixels.
    for (double step : {1.0, 2.0, 3.0})
        for (const auto &[dx, dy] : {std::pair{0, -1}, std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 0}, std::pair{1, -1},
                                     std::pair{-1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
            boxes.append(centred.translated(dx * step * size.height() * 0.8, dy * step * size.height() * 0.8));
    return boxes;
}

QSizeF textSize(const QFont &font, const QString &text)
{
    static QHash<int, QFontMetrics> metrics; // by pixel size: one font family
    // The pixel size alone is the key, so fonts passed here may differ in nothing else, as those
    // from ChartLabelFont do.
    auto found = metrics.constFind(font.pixelSize());
    if (found == metrics.cend())
        found = metrics.insert(font.pixelSize(), QFontMetrics(font));
    // Two pixels of extra width leave one free on each side of the centred text.
    return QSizeF(found->horizontalAdvance(text) + 2, found->height());
}

// Where a sampled sky line crosses the chart's edge: the crossing's point on the edge, the sky
// position there and which edge (0 left, 1 right, 2 top, 3 bottom).
struct EdgeCrossing {
    QPointF at;
    SkyPosition sky;
    int edge;
};

// Walks the line in steps and looks for samples where it changes between on and off the chart. A
// stretch that comes and goes between two samples is not noticed, so the step must suit the size
// of the chart.
QList<EdgeCrossing> edgeCrossings(const ChartProjection &proj, const std::function<SkyPosition(double)> &line, double from,
                                  double to, double step)
{
    const QRectF chart(0, 0, proj.width(), proj.height());
    // A position the projection cannot show counts as outside.
    auto inside = [&](double t) {
        const SkyPosition s = line(t);
        const auto p = proj.project(s.ra, s.dec);
        return p && chart.contains(*p);
    };
    QList<EdgeCrossing> found;
    bool was = inside(from);
    // The small allowance keeps the last sample when adding up steps overshoots the end by
    // rounding.
    for (double t = from + step; t <= to + 1e-9; t += step) {
        const bool is = inside(t);
        if (is != was) {
            // Bisection: lo keeps the state of the earlier sample and hi that of the later one, so
            // the change stays between them. A step of 4 degrees shrinks to about 0.00006.
            double lo = t - step, hi = t; // inside at one end, outside at the other
            for (int i = 0; i < 16; ++i) { // a 65536th of the step: below a tenth of a pixel
                const double mid = (lo + hi) / 2;
                (inside(mid) == was ? lo : hi) = mid;
            }
            // Of the two ends the one on the chart is used, so the label's anchor can be
            // projected.
            const double in = was ? lo : hi;
            const SkyPosition s = line(in);
            if (const auto p = proj.project(s.ra, s.dec)) {
                // The array follows the edge numbers, so the index of the smallest distance is the
                // edge itself.
                const double d[4] = {p->x(), proj.width() - p->x(), p->y(), proj.height() - p->y()};
                const int edge = int(std::min_element(d, d + 4) - d);
                // A line can also end where the projection stops, in the middle of the chart. Its
                // nearest edge is then far away, and such an end gets no label.
                if (d[edge] < 3)
                    found.append({*p, s, edge});
            }
        }
        was = is;
    }
    return found;
}

// A grid label's box inside the chart against the edge it meets, then moved along the edge.
QList<QRectF> againstEdge(const EdgeCrossing &c, QSizeF size, QSize chart)
{
    // m is the margin in pixels between the label and the edge.
    const double w = size.width(), h = size.height(), m = 2;
    QRectF box;
    switch (c.edge) {
    case 0: box = QRectF(m, c.at.y() - h / 2, w, h); break;
    case 1: box = QRectF(chart.width() - m - w, c.at.y() - h / 2, w, h); break;
    case 2: box = QRectF(c.at.x() - w / 2, m, w, h); break;
    default: box = QRectF(c.at.x() - w / 2, chart.height() - m - h, w, h); break;
    }
    QList<QRectF> boxes{box};
    const bool vertical = c.edge < 2;
    // Shifts are parts of the label's own size along the edge: a label 15 high on the left edge
    // moves by 9 or 18 pixels down or up.
    for (double shift : {0.6, -0.6, 1.2, -1.2})
        boxes.append(vertical ? box.translated(0, shift * h) : box.translated(shift * w, 0));
    return boxes;
}

QString raText(double raDeg)
{
    // The remainder turns a rounded 24 back into 0: 359 degrees is 23.93 hours and reads "0h".
    return QStringLiteral("%1h").arg(int(std::lround(NormalizedRa(raDeg) / 15.0)) % 24);
}

QString decText(double decDeg)
{
    // Rounding comes before the sign is chosen, so -0.4 becomes a plain 0 without a minus.
    const int d = int(std::lround(decDeg));
    return (d > 0 ? QStringLiteral("+") : d < 0 ? QStringLiteral("\u2212") : QString()) + QString::number(std::abs(d))
           + QChar(0x00B0);
}

// Everything goes into one path, so the dashes of the current pen run on from point to point and
// do not start afresh at each short segment.
void drawDashedSkyLine(QPainter &p, const ChartProjection &proj, const QList<SkyPosition> &points)
{
    QPainterPath path;
    bool open = false;
    for (const SkyPosition &s : points) {
        const auto px = proj.project(s.ra, s.dec);
        if (!px) {
            // Lifts the pen: the next point that projects starts a new piece, and no stroke is
            // drawn across the gap.
            open = false;
            continue;
        }
        open ? path.lineTo(*px) : path.moveTo(*px);
        open = true;
    }
    p.drawPath(path);
}

// The ecliptic every half degree, made once.
const QList<SkyPosition> &eclipticPoints()
{
    static const QList<SkyPosition> points = [] {
        QList<SkyPosition> made;
        // Both 0 and 360 are included, so the line closes on itself; the limit of 360.01 makes
        // sure the last point is made.
        for (double l = 0; l <= 360.01; l += 0.5)
            made.append(EclipticPoint(l));
        return made;
    }();
    return points;
}

} // namespace

void DrawEcliptic(QPainter &p, const ChartProjection &projection)
{
    // Save and restore bracket the changes, so the caller's pen, brush and hints survive.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(EclipticInk, 1, Qt::DashLine));
    drawDashedSkyLine(p, projection, eclipticPoints());
    p.restore();
}

QList<NamedStar> readNamedStars(const QString &path)
{
    QList<NamedStar> named;
    QFile file(path);
    // A file that cannot be opened gives an empty list, and the chart then simply has no star
    // names.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return named;
    // Expects declination in degrees, right ascension in hours and a quoted name; whatever follows
    // the name is ignored. The line +38.78 18.62 "Vega" gives RA 279.3 and declination 38.78.
    static const QRegularExpression line(QStringLiteral("^\\s*([-+0-9.]+)\\s+([-+0-9.]+)\\s+\"([^\"]+)\""));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString text = in.readLine();
        if (text.trimmed().startsWith(u'#'))
            continue;
        const QRegularExpressionMatch m = line.match(text);
        bool okDec = false, okRa = false;
        const double dec = m.hasMatch() ? m.captured(1).toDouble(&okDec) : 0, ra = m.hasMatch() ? m.captured(2).toDouble(&okRa) : 0;
        // The pattern also lets through text such as "1-2" that is no number, so both conversions
        // must succeed; other lines are skipped without a message.
        if (okDec && okRa)
            named.append({ra * 15.0, dec, m.captured(3).trimmed()});
    }
    return named;
}

QFont ChartLabelFont(int pixelSize)
{
    // Loads the font once, from the first of the files that works, and otherwise asks for the
    // family by name and leaves the choice to Qt.
    static const QString family = [] {
        for (const char *file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QLatin1String(file));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        return QStringLiteral("DejaVu Sans");
    }();
    static QHash<int, QFont> made;
    if (const auto found = made.constFind(pixelSize); found != made.cend())
        return *found;
    QFont font(family);
    font.setPixelSize(pixelSize);
    // Without anti-aliasing each pixel is either ink or background; full hinting fits the strokes
    // to the pixel grid, which keeps small text legible.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    made.insert(pixelSize, font);
    return font;
}

QList<ChartLabel> DecorateStarChart(QPainter &p, const ChartProjection &proj, const QList<CatalogueStar> &stars,
                                    const QList<SkyArc> &arcs, const ChartDecoration &decoration)
{
    const QSize chart(proj.width(), proj.height());
    const double faintest = 6.5;
    QList<QRectF> brightDiscs;
    for (const CatalogueStar &s : stars)
        if (s.magnitude < BrightStar)
            if (const auto px = proj.project(s.raDeg, s.decDeg)) {
                // One pixel more than the disc, so a label does not touch the star.
                const double r = starRadius(s.magnitude, faintest) + 1;
                const QRectF disc(px->x() - r, px->y() - r, 2 * r, 2 * r);
                // A star whose centre lies just off the chart still counts when its disc reaches
                // in.
                if (disc.intersects(QRectF(0, 0, chart.width(), chart.height())))
                    brightDiscs.append(disc);
            }
    Placer placer(chart, brightDiscs);
    QList<ChartLabel> drawn;
    // Texts wait here until every box is settled. The letters section also searches this list for
    // stars that already carry a name.
    QList<std::pair<ChartLabel, Style>> toDraw;
    // Measures the text, asks the placer for a box and queues the label if one was free. It
    // returns nothing; a caller that needs to know compares the size of toDraw before and after.
    auto place = [&](const QString &text, const QString &kind, SkyPosition anchor, const Style &style,
                     const std::function<QList<QRectF>(QSizeF)> &candidates) {
        if (const std::optional<QRect> box = placer.take(candidates(textSize(style.font, text))))
            toDraw.append({ChartLabel{text, kind, anchor.ra, anchor.dec, *box}, style});
    };
    p.save();

    const QList<SkyPosition> &ecliptic = eclipticPoints();

    // Tonight's radiants: a small circle with the shower's code; a radiant area as its outline.
    if (decoration.radiantsAt) {
        // The Sun's longitude stands for the date: it decides which showers are active and where
        // their radiants have drifted to.
        const double lambda = SolarLongitude(*decoration.radiantsAt);
        const Style style{ChartLabelFont(13), RadiantInk};
        p.setPen(QPen(RadiantInk, 2));
        p.setBrush(Qt::NoBrush);
        for (const Shower &s : decoration.showers) {
            if (!s.activeAt(lambda))
                continue;
            const SkyPosition r = s.radiantAt(lambda);
            const auto centre = proj.project(r.ra, r.dec);
            if (!centre || !QRectF(0, 0, chart.width(), chart.height()).contains(*centre))
                continue;
            if (s.hasArea()) {
                QList<SkyPosition> outline;
                // Every 3 degrees around the ellipse, with 360 repeating the start so that the
                // outline closes.
                for (int a = 0; a <= 360; a += 3)
                    outline.append({NormalizedRa(r.ra + s.areaHalfRa * std::cos(a / DegreesPerRadian)),
                                    r.dec + s.areaHalfDec * std::sin(a / DegreesPerRadian)});
                drawDashedSkyLine(p, proj, outline);
                // An area's code stands inside its outline, so it may cover the centre; a point
                // radiant's code goes around its circle instead.
                place(s.code, QStringLiteral("radiant"), r, style, [&](QSizeF size) { return centredNear(*centre, size); });
            } else {
                p.drawEllipse(*centre, 6, 6);
                // The circle has a radius of 6, so a gap of 9 leaves 3 pixels between it and a
                // label beside it.
                place(s.code, QStringLiteral("radiant"), r, style, [&](QSizeF size) { return around(*centre, size, 9); });
            }
        }
    }

    if (decoration.labels) {
        // The grid's numbers where its lines meet the edge.
        const Style grid{ChartLabelFont(12), GridInk};
        // Sampled as the grid is drawn; each crossing then found to a fraction of a pixel.
        for (int ra = 0; ra < 360; ra += 15)
            for (const EdgeCrossing &c : edgeCrossings(proj, [ra](double dec) { return SkyPosition{double(ra), dec}; }, -80, 80, 4))
                place(raText(ra), QStringLiteral("grid"), c.sky, grid, [&](QSizeF size) { return againstEdge(c, size, chart); });
        // Each parallel is followed once around the sky and may cross the edge several times;
        // every crossing is offered a label of its own.
        for (int dec = -80; dec <= 80; dec += 10)
            for (const EdgeCrossing &c : edgeCrossings(proj, [dec](double ra) { return SkyPosition{NormalizedRa(ra), double(dec)}; }, 0,
                                                       360, 3))
                place(decText(dec), QStringLiteral("grid"), c.sky, grid, [&](QSizeF size) { return againstEdge(c, size, chart); });

        // Constellations, near the middle of their outline stars on the chart.
        QHash<QString, QList<QPointF>> outlineStars;
        QHash<QString, QSet<qint64>> seen;
        for (const SkyArc &a : arcs) {
            if (a.constellation.isEmpty())
                continue;
            // Both ends of each line of the figure are taken, so a star where several lines meet
            // turns up repeatedly and would pull the mean towards itself if counted each time.
            for (const auto &[ra, dec] : {std::pair{a.ra1Deg, a.dec1Deg}, std::pair{a.ra2Deg, a.dec2Deg}}) {
                const auto px = proj.project(ra, dec);
                if (!px || !QRectF(0, 0, chart.width(), chart.height()).contains(*px))
                    continue;
                // Each star once, by its pixel.
                if (const qint64 key = qint64(std::lround(px->x())) << 32 | qint64(std::lround(px->y()));
                    !seen[a.constellation].contains(key)) {
                    // The key holds the pixel's x in the upper 32 bits and y in the lower, and is
                    // kept per constellation, so a star shared by two figures counts in both.
                    seen[a.constellation].insert(key);
                    outlineStars[a.constellation].append(*px);
                }
            }
        }
        const Style constellation{ChartLabelFont(15), ConstellationInk};
        QStringList codes = outlineStars.keys();
        // A hash gives its keys in no fixed order. As earlier labels take room from later ones,
        // sorting makes the same chart come out the same each time.
        std::sort(codes.begin(), codes.end());
        for (const QString &code : codes) {
            const QList<QPointF> &points = outlineStars[code];
            QPointF middle;
            for (const QPointF &pt : points)
                middle += pt;
            // A code enters the hash only together with its first point, so the divisor is at
            // least 1.
            middle /= double(points.size());
            // The anchor is the sky position of the mean point itself, even when the label has to
            // move aside.
            const SkyPosition anchor = proj.pixelToSky(QPoint(int(std::floor(middle.x())), int(std::floor(middle.y()))));
            const QString text = decoration.abbreviations ? code : ConstellationName(code).toUpper();
            place(text, QStringLiteral("constellation"), anchor, constellation,
                  [&](QSizeF size) { return centredNear(middle, size); });
        }

        // The brightest stars' proper names, brightest first; then the Bayer letters of the
        // outlines' stars.
        // The catalogue by whole degrees of declination, to find a named star's magnitude.
        QList<QList<const CatalogueStar *>> byDec(182);
        // The index is the whole degree plus 90: declination 38.78 goes to 128 and -90 to 0.
        for (const CatalogueStar &s : stars)
            byDec[std::clamp(int(std::floor(s.decDeg)) + 90, 0, 181)].append(&s);
        // Gives the brightest catalogue star within 0.2 degrees of the place, or 7.5, fainter than
        // the limit, when there is none.
        auto brightness = [&](const SkyPosition &at) {
            double best = faintest + 1;
            const int band = int(std::floor(at.dec)) + 90;
            // The neighbouring bands are needed because a match may lie across a whole degree:
            // 39.95 is in band 129 and 40.05 in 130.
            for (int b = std::max(0, band - 1); b <= std::min(181, band + 1); ++b)
                for (const CatalogueStar *s : byDec[b])
                    if (std::abs(s->decDeg - at.dec) < 0.2 && AngularDistance({s->raDeg, s->decDeg}, at) < 0.2)
                        best = std::min(best, s->magnitude);
            return best;
        };
        const Style names{ChartLabelFont(13), StarInk};
        for (const NamedStar &n : decoration.namedStars) {
            const auto px = proj.project(n.raDeg, n.decDeg);
            if (!px || !QRectF(0, 0, chart.width(), chart.height()).contains(*px))
                continue;
            // The gap grows with the star's disc: magnitude 0 gives 10.725 pixels. A star not
            // found in the catalogue is held to 6.5 and gets 3.9, as a negative radius would
            // otherwise shrink the gap.
            const double gap = starRadius(std::min(brightness({n.raDeg, n.decDeg}), faintest), faintest) + 3;
            place(n.name, QStringLiteral("star"), {n.raDeg, n.decDeg}, names, [&](QSizeF size) { return around(*px, size, gap); });
        }
        const Style letters{ChartLabelFont(14), StarInk};
        QSet<QString> lettered;
        for (const SkyArc &a : arcs)
            for (const auto &[name, letter, ra, dec] : {std::tuple{&a.name1, &a.letter1, a.ra1Deg, a.dec1Deg},
                                                         std::tuple{&a.name2, &a.letter2, a.ra2Deg, a.dec2Deg}}) {
                if (letter->isEmpty())
                    continue;
                const auto px = proj.project(ra, dec);
                if (!px || !QRectF(0, 0, chart.width(), chart.height()).contains(*px) || lettered.contains(*name))
                    continue;
                // Noted before a box is sought, so a star on several lines is tried once, whether
                // or not its letter finds room. A star off the chart is not noted.
                lettered.insert(*name);
                // A star named already ("γ Cas" in the list of names) gets no letter besides.
                const bool named = std::any_of(toDraw.begin(), toDraw.end(), [&](const auto &placed) {
                    // Only names that were actually placed are in the list, so a star whose name
                    // found no room can still get its letter.
                    return placed.first.kind == QLatin1String("star")
                           && AngularDistance({placed.first.anchorRaDeg, placed.first.anchorDecDeg}, {ra, dec}) < 0.1;
                });
                if (named)
                    continue;
                const double gap = starRadius(std::min(brightness({ra, dec}), faintest), faintest) + 2;
                place(*letter, QStringLiteral("letter"), {ra, dec}, letters, [&](QSizeF size) { return around(*px, size, gap); });
            }

        // The ecliptic's name beside it, at the first of its points on the chart that has room,
        // from the chart's middle outwards.
        QList<std::pair<double, SkyPosition>> onChart;
        const QPointF middle(chart.width() / 2.0, chart.height() / 2.0);
        // Measures each visible point's distance from the middle in pixels, so the sort below
        // orders them by how central they look, not by longitude.
        for (const SkyPosition &s : ecliptic)
            if (const auto px = proj.project(s.ra, s.dec); px && QRectF(0, 0, chart.width(), chart.height()).contains(*px))
                onChart.append({QLineF(*px, middle).length(), s});
        std::sort(onChart.begin(), onChart.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        const Style eclipticStyle{ChartLabelFont(12), EclipticInk};
        for (const auto &[distance, s] : onChart) {
            // Only points that could be projected were collected, so the result holds a value
            // here.
            const QPointF px = *proj.project(s.ra, s.dec);
            // The list grows only when a box was granted, which ends the search after one label.
            const qsizetype before = toDraw.size();
            place(QStringLiteral("Ecliptic"), QStringLiteral("ecliptic"), s, eclipticStyle,
                  [&](QSizeF size) { return QList<QRectF>{QRectF(px.x() - size.width() / 2, px.y() - size.height() - 3, size.width(), size.height()),
                                                          QRectF(px.x() - size.width() / 2, px.y() + 3, size.width(), size.height())}; });
            if (toDraw.size() > before)
                break;
        }
    }

    // The texts, without anti-aliasing, in the chart's ink.
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // Goes in the order of placing, so the returned list has the same order and the same boxes as
    // the drawn texts.
    for (const auto &[label, style] : toDraw) {
        p.setFont(style.font);
        p.setPen(style.ink);
        p.drawText(label.box, Qt::AlignCenter, label.text);
        drawn.append(label);
    }
    p.restore();
    return drawn;
}

QByteArray ChartLabelsCsv(const QList<ChartLabel> &labels)
{
    QByteArray csv("text,kind,anchor_ra_deg,anchor_dec_deg,x,y,width,height\n");
    auto field = [](const QString &text) {
        QString t = text;
        // A text with a comma or quote is wrapped in quotes and its own quotes are doubled, so
        // a,"b" is written as "a,""b""". The kinds are fixed words without either and go in as
        // they are.
        if (t.contains(u',') || t.contains(u'"'))
            t = u'"' + t.replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
        return t.toUtf8();
    };
    // QByteArray::number writes a decimal point whatever the locale, so a decimal comma cannot
    // split a column.
    for (const ChartLabel &l : labels)
        csv += field(l.text) + ',' + l.kind.toUtf8() + ',' + QByteArray::number(l.anchorRaDeg, 'f', 4) + ','
               + QByteArray::number(l.anchorDecDeg, 'f', 4) + ',' + QByteArray::number(l.box.x()) + ','
               + QByteArray::number(l.box.y()) + ',' + QByteArray::number(l.box.width()) + ','
               + QByteArray::number(l.box.height()) + '\n';
    return csv;
}
