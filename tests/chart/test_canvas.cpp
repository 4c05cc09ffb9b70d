/*
 * Paints through ChartCanvas into small in-memory images and reads single pixels back, so lines,
 * markers, text cells and clipping are pinned to exact pixels. The canvas draws straight into the
 * image it was given, and its pen position, colours, widths and font carry over from one call to
 * the next; the order of calls within a test therefore matters. Where a test counts pixels as well
 * as sampling them, the count catches stray marks that the samples would miss. The colour tests
 * need no image: they turn stored colour texts into TColor values or into the conversion error.
 */
#include "chart/chart_canvas.h"
#include "chart/colour.h"
#include "chart/end_marker.h"
#include "common/errors.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <limits>

namespace {

// A new QImage holds undefined pixels until it is filled, so the fill is what makes later counts
// meaningful.
QImage whiteImage(int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

int countColour(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// QImage::pixel() reports RGB32 pixels with alpha 0xFF, so the constants need that byte too or no
// comparison would match.
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;

} // namespace

TEST(Canvas, LineCoversItsStartAndStopsShortOfItsEnd)
{
    // Widths 0 and 1 must give the same line: from x = 2 up to but not including 12, which is ten
    // pixels.
    for (int width : {0, 1}) {
        QImage image = whiteImage();
        ChartCanvas c(image);
        c.penWidth = width;
        c.moveTo(2, 3);
        c.lineTo(12, 3);
        EXPECT_EQ(image.pixel(2, 3), Black);
        EXPECT_EQ(image.pixel(11, 3), Black);
        EXPECT_EQ(image.pixel(12, 3), White) << "the end pixel is not drawn";
        EXPECT_EQ(countColour(image, Black), 10) << "one pixel wide, width " << width;
        // The pen still moves to the end that was not drawn, so a following lineTo starts there
        // and paints the joint.
        EXPECT_EQ(c.penPos(), QPoint(12, 3));

        // This comes after the count of ten, since the diagonal adds black pixels of its own.
        c.moveTo(20, 20);
        c.lineTo(10, 10); // diagonal, backwards
        EXPECT_EQ(image.pixel(20, 20), Black);
        EXPECT_EQ(image.pixel(11, 11), Black);
        EXPECT_EQ(image.pixel(10, 10), White);
    }
}

TEST(Canvas, ZeroLengthLineDrawsNothingWithAThinPenAndADotWithAWideOne)
{
    QImage image = whiteImage();
    ChartCanvas c(image);
    c.moveTo(5, 5);
    c.lineTo(5, 5);
    EXPECT_EQ(countColour(image, Black), 0);
    c.penWidth = 2;
    // The first lineTo left the pen at (5, 5), so this is again a line of zero length, and only
    // the width differs.
    c.lineTo(5, 5);
    EXPECT_EQ(countColour(image, Black), 4);
    EXPECT_EQ(image.pixel(5, 5), Black);
}

TEST(Canvas, DrawingOutsideTheChartIsClipped)
{
    QImage image = whiteImage(10, 10);
    ChartCanvas c(image);
    // Columns -1 and 10 lie one step outside the valid 0 to 9; the count below shows that neither
    // wraps onto another row.
    c.setPixel(-1, 3, clBlack);
    c.setPixel(10, 3, clBlack);
    c.moveTo(-100, 5);
    c.lineTo(100, 5);
    // The ten black pixels are row 5 across its full width, so the two setPixel calls added
    // nothing.
    EXPECT_EQ(countColour(image, Black), 10);
    // Stored coordinates at the 32-bit extremes are walked only where they can show.
    c.moveTo(std::numeric_limits<int>::min(), 7);
    // The span is 4294967295 pixels, more than an int can hold, so the arithmetic has to be wider,
    // and visiting each step would take far too long. Row 7 adds ten pixels to the ten of row 5.
    c.lineTo(std::numeric_limits<int>::max(), 7);
    EXPECT_EQ(countColour(image, Black), 20);
    // The chart lies deep inside this ellipse: all of it takes the brush.
    c.ellipse(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
              std::numeric_limits<int>::max());
    // The white brush covers both black rows, so all 10 x 10 pixels are white again.
    EXPECT_EQ(countColour(image, White), 100);
    c.moveTo(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    c.lineTo(std::numeric_limits<int>::max() - 5, std::numeric_limits<int>::max());
    EXPECT_EQ(countColour(image, White), 100) << "a line far off the chart draws nothing";
}

TEST(Canvas, MarkersAndLabelsAtThe32BitLimitsDrawNothing)
{
    constexpr int Max = std::numeric_limits<int>::max(), Min = std::numeric_limits<int>::min();
    // The mixed points keep one coordinate on the chart, so a marker is off the chart in one
    // direction only. A radius of 3 added to Max or taken from Min would wrap in 32 bits and could
    // bring it back into view.
    for (const QPoint end : {QPoint(Max, Max), QPoint(Min, 5), QPoint(5, Min), QPoint(Max, 5), QPoint(Min, Min)}) {
        QImage image = whiteImage(20, 20);
        ChartCanvas c(image);
        DrawMarker(c, end, 3, clRed);
        // The coordinate is widened before 2 is added, because Max + 2 overflows an int, which is
        // undefined in C++.
        c.textOut(qint64(end.x()) + 2, qint64(end.y()) + 2, "123");
        EXPECT_EQ(countColour(image, White), 400) << end.x() << "," << end.y();
    }
}

TEST(Canvas, ClippingNeverChangesWhichPixelsALineCovers)
{
    // Every direction within 6 pixels, drawn inside a large chart, is the reference; the same
    // line shifted across each edge of a small chart must cover the same pixels there.
    for (int dx = -6; dx <= 6; ++dx) {
        for (int dy = -6; dy <= 6; ++dy) {
            // A line without length has no direction and is covered by its own test, which leaves
            // 13 x 13 - 1 = 168 directions.
            if (dx == 0 && dy == 0)
                continue;
            // From the centre (20, 20) a line reaches 14 to 26 at most, so the 41 pixel wide
            // reference never clips it.
            QImage reference = whiteImage(41, 41);
            ChartCanvas r(reference);
            r.moveTo(20, 20);
            r.lineTo(20 + dx, 20 + dy);
            // The starts lie before, on and beyond the 6 x 6 chart, so lines enter it, leave it,
            // cut its corners or miss it altogether.
            for (int sx = -8; sx <= 12; sx += 2) {
                for (int sy = -8; sy <= 12; sy += 4) {
                    QImage small = whiteImage(6, 6);
                    ChartCanvas c(small);
                    c.moveTo(sx, sy);
                    c.lineTo(sx + dx, sy + dy);
                    // The shift maps the start (sx, sy) to (20, 20). With sx = -8 and x = 5 it
                    // reads column 33, and with sx = 12 and x = 0 column 8, so every lookup stays
                    // inside the reference.
                    for (int y = 0; y < 6; ++y)
                        for (int x = 0; x < 6; ++x)
                            ASSERT_EQ(small.pixel(x, y), reference.pixel(x - sx + 20, y - sy + 20))
                                << "line (" << sx << "," << sy << ") by (" << dx << "," << dy << ") at " << x << ","
                                << y;
                }
            }
        }
    }
}

TEST(Canvas, TextSizeDoesNotDependOnTheScreenResolution)
{
    auto inkHeight = [](int dotsPerInch) {
        QImage image = whiteImage(200, 60);
        // QImage stores its resolution per metre: 96 dpi becomes 96 / 0.0254, rounded to 3780.
        image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
        ChartCanvas c(image);
        c.fontName = "Tahoma";
        c.fontSize = 12;
        c.fontColor = Qt::black;
        // A brush unlike the white background makes the whole text cell count, not just the
        // glyphs, so the result is the cell's height.
        c.brushColor = 0x00FFFF; // yellow
        c.textOut(5, 5, "Vellumsky");
        // These starting values give -60 if nothing was drawn, which fails the first expectation
        // instead of passing as a plausible height.
        int top = 60, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.pixel(x, y) != White) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    const int at96 = inkHeight(96);
    // 12 points x 96 / 72 = 16 pixels. The other two resolutions must give the same height, so the
    // canvas may not take the font size from the image's own resolution.
    EXPECT_GT(at96, 14) << "12 points are 16 pixels at 96 dpi";
    EXPECT_EQ(inkHeight(72), at96);
    EXPECT_EQ(inkHeight(144), at96);
}

TEST(Canvas, MarkerIsARingInTheMarkerColourWhiteInsideWithACentreDot)
{
    QImage image = whiteImage();
    image.fill(Qt::black); // so the white inside is the brush's
    ChartCanvas c(image);
    const QPoint centre(20, 15);
    DrawMarker(c, centre, 3, clRed);
    const QRgb red = ToRgb(clRed);
    EXPECT_EQ(image.pixel(centre), red) << "centre dot";
    EXPECT_EQ(image.pixel(20, 12), red) << "top of the ring";
    EXPECT_EQ(image.pixel(17, 15), red) << "left of the ring";
    EXPECT_EQ(image.pixel(23, 15), red) << "right of the ring";
    EXPECT_EQ(image.pixel(20, 18), red) << "bottom of the ring";
    // Between the dot and the ring the brush fills white.
    EXPECT_EQ(image.pixel(21, 16), White);
    EXPECT_EQ(image.pixel(19, 16), White);
    // The exact count fails if the dot or the ring gains or loses a pixel, even where the sampled
    // points still match.
    EXPECT_EQ(countColour(image, White), 5);
    EXPECT_EQ(image.pixel(24, 15), Black) << "nothing beyond the radius";
    EXPECT_EQ(image.pixel(10, 10), Black) << "outside the box untouched";
    // DrawMarker leaves its own pen colour, width and position behind, so a caller that draws on
    // afterwards has to set the pen again.
    EXPECT_EQ(c.penColor, clRed);
    EXPECT_EQ(c.penWidth, 2);
    EXPECT_EQ(c.penPos(), centre);

    // The same marker elsewhere, in another colour and cut by the chart's corner.
    DrawMarker(c, QPoint(0, 0), 3, 0xFF0000); // blue
    // TColor keeps blue in its high byte while QRgb keeps red there, so the two can be compared
    // only after ToRgb.
    const QRgb blue = ToRgb(0xFF0000);
    EXPECT_EQ(image.pixel(0, 0), blue);
    EXPECT_EQ(image.pixel(3, 0), blue);
    // This is the same offset from the centre as (21, 16) in the first marker, so being cut by the
    // corner does not alter the visible part.
    EXPECT_EQ(image.pixel(1, 1), White);
    EXPECT_EQ(image.pixel(20, 12), red) << "the first marker is untouched";
}

TEST(Canvas, TextIsDrawnOnAnOpaqueBrushCell)
{
    QImage image = whiteImage(80, 40);
    image.fill(Qt::black);
    ChartCanvas c(image);
    c.fontColor = Qt::red;
    c.moveTo(3, 4);
    c.textOut(10, 10, "42");
    EXPECT_EQ(c.penPos(), QPoint(3, 4)) << "text leaves the pen where it was";
    // The cell starts at the given corner and is filled with white, the characters in the font colour.
    EXPECT_EQ(image.pixel(10, 10), White);
    EXPECT_EQ(image.pixel(9, 9), Black);
    EXPECT_GT(countColour(image, qRgb(255, 0, 0)), 0);
    EXPECT_GT(countColour(image, White), 20);

    // A larger font, as the export stamp uses, takes a taller cell.
    const int smallCell = countColour(image, White);
    c.fontName = "Tahoma";
    c.fontSize = 12;
    c.textOut(10, 24, "42");
    EXPECT_GT(countColour(image, White) - smallCell, smallCell);
}

TEST(Canvas, DrawingOnSharedPixelsCopiesThemFirst)
{
    const QImage clean = whiteImage();
    DisplayedChart chart(Bitmap{clean, {}});
    // QImage shares its pixels between copies, and constBits() does not detach them, so equal
    // addresses prove that nothing has been copied yet.
    EXPECT_EQ(chart.bitmap.pixels.constBits(), clean.constBits());
    chart.canvas.setPixel(1, 1, clBlack);
    EXPECT_NE(chart.bitmap.pixels.constBits(), clean.constBits());
    // The source image keeps its white pixel, since the canvas detached the chart's pixels before
    // writing.
    EXPECT_EQ(clean.pixel(1, 1), White);
}

TEST(Colours, StoredColourTextsGiveTheirPenColours)
{
    // Values are laid out as blue, green, red: Orange 0x0080FF is red 255, green 128, blue 0.
    // White gives the black pen, the same as Black.
    const struct {
        const char *text;
        TColor colour;
    } cases[] = {
        {"White", 0x000000}, {"white", 0x000000}, {"Yellow", 0x00FFFF}, {"Blue", 0xFF0000}, {"Red", 0x0000FF},
        {"Green", 0x008000}, {"Lime", 0x00FF00}, {"Teal", 0x808000}, {"Navy", 0x800000}, {"Aqua", 0xFFFF00},
        {"Purple", 0x800080}, {"Orange", 0x0080FF}, {"Silver", 0xC0C0C0}, {"Gray", 0x808080}, {"Maroon", 0x000080},
        {"Fuchsia", 0xFF00FF}, {"Black", 0x000000}, {"Olive", 0x008080}, {"MoneyGreen", 0xC0DCC0},
        {"SkyBlue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"MedGray", 0xA4A0A0}, {"  yELLOW\t", 0x00FFFF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrailColour(c.text), c.colour) << c.text;
    EXPECT_TRUE(ColourFromName("clBtnFace").has_value());
    EXPECT_TRUE(ColourFromName("CLWINDOWTEXT").has_value());
}

TEST(Colours, UnknownNamesRaiseTheConversionError)
{
    // Orange is matched only in its exact spelling. Other spellings go on to the lookup of "cl"
    // names, which has no such entry; the message shows the text trimmed but with its case kept.
    const struct {
        const char *text, *message;
    } cases[] = {
        {"orange", "'clorange' is not a valid integer value"},
        {"Orange ", "'clOrange' is not a valid integer value"},
        {"Pink", "'clPink' is not a valid integer value"},
        {"", "'cl' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        try {
            TrailColour(c.text);
            // Reached only when nothing was thrown; without it a silent return would pass.
            ADD_FAILURE() << c.text;
        } catch (const VellumError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Canvas, TextStaysInItsCellsWithWholePixelsWhateverTheFont)
{
    // Fonts whose glyphs overhang their cells and are smoothed unless told otherwise.
    for (const char *font : {"DejaVu Sans", "DejaVu Serif", "Tahoma", "MS Sans Serif"}) {
        for (int size : {8, 14, 24}) {
            QImage image(300, 120, QImage::Format_RGB32);
            image.fill(qRgb(40, 40, 40));
            ChartCanvas c(image);
            c.fontName = QString::fromLatin1(font);
            c.fontSize = size;
            c.fontColor = QColor(Qt::red);
            c.brushColor = clWhite;
            const QString text = QStringLiteral("jVAWfy/\\\\Tj");
            c.textOut(40, 30, text);
            // copy() takes a deep copy, a snapshot that the second drawing cannot touch.
            const QImage once = image.copy();
            c.textOut(40, 30, text);
            EXPECT_EQ(image, once) << font << " " << size << ": drawn again over itself";
            QFont f(QString::fromLatin1(font));
            // The cell is worked out here apart from the canvas, at 96 dpi: 8 points give 10.67,
            // rounded to 11 pixels, 14 give 19 and 24 give 32.
            f.setPixelSize(int(std::lround(size * 96.0 / 72.0)));
            f.setStyleStrategy(QFont::NoAntialias);
            const QFontMetrics m(f);
            const QRect cell(40, 30, m.horizontalAdvance(text), m.height());
            int outside = 0, blended = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    // Outside the cell any change from the grey counts. Inside it only pure white
                    // or pure red is allowed, so grey left by an incomplete fill counts as a fault
                    // too.
                    if (!cell.contains(x, y))
                        outside += p != qRgb(40, 40, 40);
                    else
                        blended += p != qRgb(255, 255, 255) && p != qRgb(255, 0, 0);
                }
            }
            EXPECT_EQ(outside, 0) << font << " " << size << ": marks beside the cells";
            EXPECT_EQ(blended, 0) << font << " " << size << ": smoothed glyph pixels";
        }
    }
}
