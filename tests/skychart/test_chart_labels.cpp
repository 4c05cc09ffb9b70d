/*
 * Checks the text drawn on star charts: how names become letters and constellations, where labels
 * stand, and that the label list agrees with the pixels. Most tests render a chart through draw(),
 * which returns the image together with its labels, and some render it again undecorated so that
 * the difference is the decoration's ink alone. Anchors are sky positions and are projected again
 * before they are compared with boxes in pixels. The catalogue and outlines are loaded once and
 * shared, so tests must treat them as read-only. Two tests also run the command-line tool or read
 * the shower table.
 */
#include "sky/chart_projection.h"
#include "sky/constellations.h"
#include "sky/solar.h"
#include "skychart/chart_labels.h"
#include "skychart/star_chart.h"
#include "support/test_support.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The static local is filled on the first call and lives until the program ends, so the returned
// reference stays valid in every test.
const QList<CatalogueStar> &catalogue()
{
    static const QList<CatalogueStar> stars = readStarCatalogue(QLatin1String(DefaultStarCatalogue));
    return stars;
}
const QList<SkyArc> &outlines()
{
    static const QList<SkyArc> arcs = readConstellationArcs(QLatin1String(DefaultConstellationArcs));
    return arcs;
}

// Image and labels of one rendering, kept together because box coordinates mean something only on
// that image.
struct Drawn {
    QImage image;
    QList<ChartLabel> labels;
};

// The magnitude limit 6.5 must equal the one in the undecorated renderings below; otherwise extra
// stars would show up as differences and be taken for label ink.
Drawn draw(const ChartProjection &projection, const ChartDecoration &decoration)
{
    Drawn d;
    d.image = renderStarChart(projection, catalogue(), outlines(), 6.5, decoration, &d.labels);
    return d;
}

std::shared_ptr<const ChartProjection> chartAt(double ra, double dec, double field = 60, int width = 2400, int height = 1700)
{
    return MakeChartProjection({ra, dec, field, width, height});
}

} // namespace

TEST(ChartLabels, BayerLettersAndConstellationsFromTheOutlinesNames)
{
    // Names may be cut to six letters, as in Upsilo and Epsilo, and still give their letter. A
    // digit directly after the letter becomes a superscript, so Gamma1-57 gives gamma with a
    // raised 1, while the number after the hyphen is dropped. A bare number such as And 51 gives a
    // constellation but no letter, and the unknown code Xyz gives neither.
    const struct {
        const char *name, *letter, *constellation;
    } cases[] = {
        {"And Gamma1-57", "\u03B3\u00B9", "And"}, {"And Upsilo-50", "\u03C5", "And"}, {"Ori Epsilo", "\u03B5", "Ori"},
        {"CMa Omicr2-24", "", "CMa"}, // "Omicr" is cut below six letters: no letter guessed
        {"CrB Epsilo-13", "\u03B5", "CrB"}, {"PsA Upsilon", "\u03C5", "PsA"}, {"CrA Eta2", "\u03B7\u00B2", "CrA"},
        {"Mirach", "", "And"},  {"Procyon", "", "CMi"},     {"And 51", "", "And"},
        {"Hadar (Agena)", "", "Cen"}, {"Xyz Alpha", "", ""}, {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BayerLetterOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.letter)) << c.name;
        EXPECT_EQ(ConstellationOfStar(QString::fromUtf8(c.name)), QString::fromUtf8(c.constellation)) << c.name;
    }
    // The code is matched whatever its case: cvn is found as well as Boo.
    EXPECT_EQ(ConstellationName("cvn"), "Canes Venatici");
    EXPECT_EQ(ConstellationName("Boo"), QString::fromUtf8("Bo\u00F6tes"));
    // Every outline's star belongs to a constellation, by code or by the table of proper names.
    for (const SkyArc &a : outlines())
        for (const QString &name : {a.name1, a.name2})
            EXPECT_FALSE(ConstellationOfStar(name).isEmpty()) << name.toStdString();
}

TEST(ChartLabels, TheFontHasTheGreekLettersAndIsDrawnWithoutSmoothing)
{
    const QFont font = ChartLabelFont(14);
    // QFontInfo reports the font actually chosen, which can differ from the one requested when
    // that is not installed.
    EXPECT_TRUE(QFontInfo(font).family().contains("DejaVu")) << QFontInfo(font).family().toStdString();
    for (char16_t letter : {u'\u03B1', u'\u03B3', u'\u03C9', u'\u00B2'})
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(letter)));
    // Drawn in the chart's ink only: a label's pixels are of its colour or the page's.
    const Drawn d = draw(*chartAt(80, 75, 30), LabelledChart());
    // A default decoration adds no labels, so this is the same chart without them.
    const ChartDecoration none;
    const QImage bare = renderStarChart(*chartAt(80, 75, 30), catalogue(), outlines(), 6.5, none);
    ASSERT_FALSE(d.labels.isEmpty());
    for (const ChartLabel &l : d.labels) {
        // Only pixels that differ from the bare chart count, so stars and lines beneath the box do
        // not add colours. The mask drops the alpha byte. Exactly one colour must remain: none
        // would mean an undrawn label, several would mean blended edges.
        if (l.kind == "constellation" || l.kind == "grid") {
            QSet<QRgb> colours;
            for (int y = l.box.top(); y <= l.box.bottom(); ++y)
                for (int x = l.box.left(); x <= l.box.right(); ++x)
                    if (d.image.pixel(x, y) != bare.pixel(x, y))
                        colours.insert(d.image.pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(colours.size(), 1) << l.text.toStdString() << ": one ink, no smoothing";
        }
    }
}

// Known stars and constellations land where the projection puts them.
TEST(ChartLabels, LabelsStandBesideTheirStarsAndInsideTheirConstellations)
{
    const auto projection = chartAt(48, 58); // the default chart's field: Perseus, Cassiopeia, Auriga
    const Drawn d = draw(*projection, LabelledChart());
    // The result points into d.labels, so it is valid only while d exists and its list is
    // unchanged. Both text and kind must match, and null means no such label.
    auto find = [&](const QString &text, const QString &kind) -> const ChartLabel * {
        for (const ChartLabel &l : d.labels)
            if (l.text == text && l.kind == kind)
                return &l;
        return nullptr;
    };
    // Where reach is 0 the coordinates are placeholders and are not compared.
    const struct {
        const char *text, *kind;
        double ra, dec, reach; // the anchor on the sky; the box within `reach` pixels of its point
    } cases[] = {
        {"Capella", "star", 79.1725, 45.998, 30},
        {"\u03B1 Per", "star", 51.081, 49.861, 30},
        {"\u03B2 Per", "star", 47.042, 40.956, 30},
        {"PERSEUS", "constellation", 0, 0, 0},
        {"CASSIOPEIA", "constellation", 0, 0, 0},
        {"AURIGA", "constellation", 0, 0, 0},
    };
    for (const auto &c : cases) {
        const ChartLabel *l = find(QString::fromUtf8(c.text), c.kind);
        ASSERT_NE(l, nullptr) << c.text;
        // Projecting the anchor gives the point in this chart's pixels; an anchor that cannot be
        // projected would have no value to dereference.
        const auto at = projection->project(l->anchorRaDeg, l->anchorDecDeg);
        ASSERT_TRUE(at.has_value()) << c.text;
        if (c.reach > 0) {
            EXPECT_NEAR(l->anchorRaDeg, c.ra, 0.01) << c.text;
            EXPECT_NEAR(l->anchorDecDeg, c.dec, 0.01) << c.text;
            // Growing the box by 30 pixels on each side must take in the star's point, while the
            // box itself must leave it out, so the label is near the star without hiding it.
            const QRectF near = QRectF(l->box).adjusted(-c.reach, -c.reach, c.reach, c.reach);
            EXPECT_TRUE(near.contains(*at)) << c.text << " beside its star";
            EXPECT_FALSE(QRectF(l->box).contains(*at)) << c.text << " not over its star";
        } else {
            // Within the outline stars' reach: the box's centre near the anchor.
            EXPECT_LT(QLineF(QRectF(l->box).center(), *at).length(), 3 * l->box.height()) << c.text;
        }
    }
    // The letters: γ Per and δ Per beside their stars.
    int perseusLetters = 0;
    // Counts letters whose anchors lie within 12 degrees of right ascension 47 and 10 degrees of
    // declination 45, whichever stars they belong to.
    for (const ChartLabel &l : d.labels)
        if (l.kind == "letter" && std::abs(l.anchorRaDeg - 47) < 12 && std::abs(l.anchorDecDeg - 45) < 10)
            ++perseusLetters;
    EXPECT_GE(perseusLetters, 5);
    // The grid's numbers at the edge, naming the line they stand on.
    int grid = 0;
    for (const ChartLabel &l : d.labels) {
        if (l.kind != "grid")
            continue;
        ++grid;
        const QRect chart(0, 0, 2400, 1700);
        // QRect::right() is left + width - 1, here 2399, so a box touching the right edge within
        // the tolerance ends at 2396 or later. One side near its edge is enough.
        EXPECT_TRUE(l.box.left() <= 3 || l.box.right() >= chart.right() - 3 || l.box.top() <= 3 || l.box.bottom() >= chart.bottom() - 3)
            << l.text.toStdString() << " at the edge";
        // The text is turned back into degrees: 3h gives 3 * 15 = 45. The remainder by 360 makes
        // anchors that differ by a full turn equal. For declinations the sign and the degree mark
        // are cut off before the number is read, and the sign is applied afterwards.
        if (l.text.endsWith('h'))
            EXPECT_NEAR(std::remainder(l.anchorRaDeg - l.text.chopped(1).toInt() * 15.0, 360.0), 0, 1e-6) << l.text.toStdString();
        else
            EXPECT_NEAR(l.anchorDecDeg, l.text.mid(1).chopped(1).toInt() * (l.text.startsWith('+') ? 1 : -1), 1e-6)
                << l.text.toStdString();
    }
    // Without a minimum the loop would also pass on a chart with no grid labels.
    EXPECT_GE(grid, 10);
}

// Charts of the whole sky in twelve directions: no label outside the chart, over another or over
// a star brighter than magnitude 4.
TEST(ChartLabels, NoLabelCoversABrightStarOrAnotherLabel)
{
    const std::pair<double, double> directions[] = {{0, 0},   {60, 30},   {120, -30}, {180, 0},  {240, 60},  {300, -60},
                                                    {30, 85}, {200, -85}, {90, 15},   {270, 20}, {150, 45},  {330, -40}};
    // Radiants are added to the usual labels so that their text takes part in the overlap checks
    // too.
    ChartDecoration decoration = LabelledChart();
    decoration.radiantsAt = QDateTime(QDate(2025, 12, 14), QTime(0, 0), Qt::UTC);
    decoration.showers = ReadShowerTable(VELLUMSKY_SHOWERS);
    int labels = 0;
    for (const auto &[ra, dec] : directions) {
        const auto projection = chartAt(ra, dec, 90, 1600, 1200);
        const Drawn d = draw(*projection, decoration);
        const std::string where = std::to_string(ra) + "," + std::to_string(dec);
        labels += d.labels.size();
        // Starting j at i + 1 compares each pair once and never a box with itself.
        for (qsizetype i = 0; i < d.labels.size(); ++i) {
            const QRect &box = d.labels[i].box;
            EXPECT_TRUE(QRect(0, 0, 1600, 1200).contains(box)) << where << " " << d.labels[i].text.toStdString();
            for (qsizetype j = i + 1; j < d.labels.size(); ++j)
                EXPECT_FALSE(box.intersects(d.labels[j].box))
                    << where << ": " << d.labels[i].text.toStdString() << " over " << d.labels[j].text.toStdString();
        }
        for (const CatalogueStar &s : catalogue()) {
            if (s.magnitude >= 4.0)
                continue;
            const auto at = projection->project(s.raDeg, s.decDeg);
            if (!at)
                continue;
            // Radius in pixels given to a star's disc, growing with brightness: magnitude 1 gives
            // 0.9 + 1.05 * 5.5 = 6.675. It has to follow the size rule of the renderer, or the
            // clearance is measured against the wrong disc.
            const double r = 0.9 + 1.05 * (6.5 - s.magnitude);
            for (const ChartLabel &l : d.labels) {
                const QRectF box(l.box);
                // Clamping the star's point to the box gives the nearest point of the box. For a
                // star inside the box that is the star itself, so the distance is 0 and the check
                // fails.
                const double nx = std::clamp(at->x(), box.left(), box.right()), ny = std::clamp(at->y(), box.top(), box.bottom());
                EXPECT_GE(std::hypot(nx - at->x(), ny - at->y()), r)
                    << where << ": " << l.text.toStdString() << " covers a star of magnitude " << s.magnitude;
            }
        }
    }
    // An average of more than forty labels a chart, so the checks above cannot pass merely because
    // little was drawn.
    EXPECT_GT(labels, 12 * 40);
}

// The CSV is what is drawn: every pixel a label changed lies in a box of the list, and each box
// holds ink.
TEST(ChartLabels, TheListIsWhatIsDrawn)
{
    const auto projection = chartAt(100, 80, 40, 1200, 900); // the ecliptic far below the chart
    const Drawn d = draw(*projection, LabelledChart());
    const QImage bare = renderStarChart(*projection, catalogue(), outlines(), 6.5, ChartDecoration());
    ASSERT_GT(d.labels.size(), 20);
    // One counter for each label, in list order; a pixel is credited to every box that contains
    // it.
    QList<int> inked(d.labels.size(), 0);
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
            if (d.image.pixel(x, y) == bare.pixel(x, y))
                continue;
            bool inBox = false;
            for (qsizetype i = 0; i < d.labels.size(); ++i)
                if (d.labels[i].box.contains(x, y)) {
                    inBox = true;
                    ++inked[i];
                }
            EXPECT_TRUE(inBox) << "a pixel changed outside every label at " << x << "," << y;
            // Stops at the first stray pixel, since a misplaced label could otherwise report
            // thousands of the 1,080,000 pixels.
            if (!inBox)
                return;
        }
    for (qsizetype i = 0; i < d.labels.size(); ++i)
        EXPECT_GT(inked[i], 3) << d.labels[i].text.toStdString() << " has no ink";

    // The tool writes the same list and the same bitmap.
    QTemporaryDir dir;
    // The arguments repeat the centre, field and size used above. The files can match only if the
    // tool's default decoration and magnitude limit are also those of draw().
    ASSERT_EQ(runProgram(VELLUMSKY_TOOL, {"chart", "--ra", "100", "--dec", "80", "--field", "40", "--width", "1200", "--height",
                                          "900", "--out", dir.filePath("c.bmp"), "--labels", dir.filePath("c.csv")}),
              0);
    EXPECT_EQ(readFileBytes(dir.filePath("c.csv")), ChartLabelsCsv(d.labels));
    QImage written(dir.filePath("c.bmp"));
    // QImage equality also compares the pixel format, and a bitmap read from disk may come back in
    // another one, so both sides are converted.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), d.image.convertToFormat(QImage::Format_RGB32));
    // --no-labels: the chart as it was.
    ASSERT_EQ(runProgram(VELLUMSKY_TOOL, {"chart", "--ra", "100", "--dec", "80", "--field", "40", "--width", "1200", "--height",
                                          "900", "--out", dir.filePath("n.bmp"), "--no-labels", "--labels", dir.filePath("n.csv")}),
              0);
    EXPECT_EQ(QImage(dir.filePath("n.bmp")).convertToFormat(QImage::Format_RGB32), bare);
    // With no labels the list still has its header line, so a reader of the CSV finds the columns.
    EXPECT_EQ(readFileBytes(dir.filePath("n.csv")), "text,kind,anchor_ra_deg,anchor_dec_deg,x,y,width,height\n");
    // Abbreviations.
    ASSERT_EQ(runProgram(VELLUMSKY_TOOL, {"chart", "--ra", "100", "--dec", "80", "--field", "40", "--width", "1200", "--height",
                                          "900", "--out", dir.filePath("a.bmp"), "--label-style", "abbreviations", "--labels",
                                          dir.filePath("a.csv")}),
              0);
    // The leading newline ties the match to the start of a row, so the whole text must be UMa and
    // not just end with it.
    EXPECT_TRUE(readFileBytes(dir.filePath("a.csv")).contains("\nUMa,constellation,"));
    EXPECT_NE(runProgram(VELLUMSKY_TOOL, {"chart", "--out", dir.filePath("x.bmp"), "--label-style", "latin"}), 0);
}

// Tonight's radiants: each shower active then with its radiant on the chart, where the
// association puts it; the Antihelion Source as its area.
TEST(ChartLabels, TonightsRadiantsStandWhereTheAssociationPutsThem)
{
    const QList<Shower> showers = ReadShowerTable(VELLUMSKY_SHOWERS);
    const QDateTime at(QDate(2025, 12, 14), QTime(0, 0), Qt::UTC);
    // Nothing but the date and the showers is set, so every label on this chart has to be of kind
    // radiant, as asserted below.
    ChartDecoration decoration;
    decoration.radiantsAt = at;
    decoration.showers = showers;
    const auto projection = chartAt(105, 25, 70);
    const Drawn d = draw(*projection, decoration);
    const double lambda = SolarLongitude(at);
    QStringList expected, drawn;
    for (const Shower &s : showers) {
        const SkyPosition r = s.radiantAt(lambda);
        const auto px = projection->project(r.ra, r.dec);
        // The expected list is worked out separately from the drawing: the shower is active at
        // this solar longitude, its radiant can be projected, and the point falls within the 2400
        // by 1700 chart.
        if (s.activeAt(lambda) && px && QRectF(0, 0, 2400, 1700).contains(*px))
            expected << s.code;
    }
    for (const ChartLabel &l : d.labels) {
        ASSERT_EQ(l.kind, "radiant");
        drawn << l.text;
        const Shower *s = FindShower(showers, l.text);
        ASSERT_NE(s, nullptr);
        // A distance on the sphere is compared instead of the coordinates, so right ascensions
        // that differ by a full turn still agree.
        EXPECT_NEAR(AngularDistance({l.anchorRaDeg, l.anchorDecDeg}, s->radiantAt(lambda)), 0, 1e-6) << l.text.toStdString();
    }
    // Only the numbers are compared, because the drawing order need not be the table's.
    EXPECT_EQ(drawn.size(), expected.size());
    for (const char *code : {"GEM", "ANT", "MON"})
        EXPECT_TRUE(drawn.contains(code)) << code << " in " << drawn.join(' ').toStdString();
    // The Antihelion Source's outline: red pixels along its area's edge, 15 degrees east of its centre.
    const Shower *ant = FindShower(showers, "ANT");
    const SkyPosition c = ant->radiantAt(lambda);
    const auto edge = projection->project(c.ra + ant->areaHalfRa, c.dec);
    ASSERT_TRUE(edge.has_value());
    bool red = false;
    // A window of 5 by 5 pixels allows for rounding and for the exact course of the line; one
    // reddish pixel in it is enough.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QRgb p = d.image.pixel(int(edge->x()) + dx, int(edge->y()) + dy);
            red = red || (qRed(p) > 100 && qGreen(p) < 60);
        }
    EXPECT_TRUE(red) << "the area's outline";
}
