#include "chart/chart_canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

ChartCanvas::ChartCanvas(QImage &pixels)
    : fontColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Text)), m_pixels(pixels)
{
}

void ChartCanvas::beginDrawing()
{
    m_bits = m_pixels.bits();
    m_stride = m_pixels.bytesPerLine();
    m_width = m_pixels.width();
    m_height = m_pixels.height();
}

void ChartCanvas::setPixel(int x, int y, TColor colour)
{
    beginDrawing();
    plot(x, y, ToRgb(colour));
}

void ChartCanvas::moveTo(int x, int y) { m_penPos = QPoint(x, y); }

namespace {

// Smallest step i >= 0 of a line with major length l and minor length m (0 < m <= l) whose minor
// offset round(i * m / l), halves rounded up, is at least k.
qint64 firstStepReaching(qint64 k, qint64 l, qint64 m)
{
    if (k <= 0)
        return 0;
    if (m == 0)
        return std::numeric_limits<qint64>::max();
    // offset(i) >= k  <=>  2im + l >= 2lk  <=>  i >= ceil((2lk - l) / 2m)
    const __int128 numerator = __int128(2) * l * k - l, denominator = __int128(2) * m;
    const __int128 i = (numerator + denominator - 1) / denominator;
    return i > std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::max() : qint64(i);
}

} // namespace

void ChartCanvas::lineTo(int x, int y)
{
    beginDrawing();
    const QRgb rgb = ToRgb(penColor);
    const int w = penWidth > 1 ? penWidth : 1;
    const QPoint from = m_penPos;
    m_penPos = QPoint(x, y);
    if (from == m_penPos) {
        // A zero-length stroke leaves a dot only with a wide pen.
        if (w > 1)
            stamp(x, y, w, rgb);
        return;
    }
    // One rule for every line, on the chart or far off it: step i of the major axis covers the
    // minor offset round(i * m / l), and the end pixel is not drawn. Only the steps whose pixel
    // can touch the chart are walked, so clipping never changes which pixels a line covers.
    const qint64 dx = qint64(x) - from.x(), dy = qint64(y) - from.y();
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const qint64 l = xMajor ? std::llabs(dx) : std::llabs(dy), m = xMajor ? std::llabs(dy) : std::llabs(dx);
    const qint64 a0 = xMajor ? from.x() : from.y(), b0 = xMajor ? from.y() : from.x();
    const int sa = (xMajor ? dx : dy) < 0 ? -1 : 1, sb = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const qint64 reach = w > 1 ? w : 0; // how far a wide pen's stamp reaches from its pixel
    const qint64 aLo = -reach, aHi = (xMajor ? m_width : m_height) + reach;
    const qint64 bLo = -reach, bHi = (xMajor ? m_height : m_width) + reach;

    // Steps whose major coordinate a0 + sa * i lies in [aLo, aHi).
    qint64 first = 0, last = l;
    if (sa > 0) {
        first = std::max(first, aLo - a0);
        last = std::min(last, aHi - a0);
    } else {
        first = std::max(first, a0 - aHi + 1);
        last = std::min(last, a0 - aLo + 1);
    }
    // Steps whose minor coordinate b0 + sb * offset(i) lies in [bLo, bHi); offset grows with i.
    if (sb > 0) {
        first = std::max(first, firstStepReaching(bLo - b0, l, m));
        last = std::min(last, firstStepReaching(bHi - b0, l, m));
    } else {
        first = std::max(first, firstStepReaching(b0 - bHi + 1, l, m));
        last = std::min(last, firstStepReaching(b0 - bLo + 1, l, m));
    }
    if (first >= last)
        return;

    // offset(i) = floor((2im + l) / 2l), kept as quotient and remainder from the first step on.
    const qint64 twoL = 2 * l;
    const __int128 start = __int128(2) * first * m + l;
    qint64 offset = qint64(start / twoL), rest = qint64(start % twoL);
    qint64 a = a0 + sa * first;
    const qint64 firstA = a, firstB = b0 + sb * offset;
    qint64 lastA = a, lastB = firstB;
    const auto walk = [&](auto plot) {
        for (qint64 i = first; i < last; ++i) {
            const qint64 b = b0 + sb * offset;
            plot(a, b);
            lastA = a;
            lastB = b;
            a += sa;
            rest += 2 * m;
            if (rest >= twoL) {
                rest -= twoL;
                ++offset;
            }
        }
    };
    // The thin pen in each direction has a loop of its own: a search draws a trail per row.
    if (w == 1 && xMajor)
        walk([&](qint64 px, qint64 py) { reinterpret_cast<QRgb *>(m_bits + qsizetype(py) * m_stride)[px] = rgb; });
    else if (w == 1)
        walk([&](qint64 py, qint64 px) { reinterpret_cast<QRgb *>(m_bits + qsizetype(py) * m_stride)[px] = rgb; });
    else
        walk([&](qint64 a, qint64 b) { stamp(int(xMajor ? a : b), int(xMajor ? b : a), w, rgb); });
    const qint64 x0 = xMajor ? firstA : firstB, y0 = xMajor ? firstB : firstA;
    const qint64 x1 = xMajor ? lastA : lastB, y1 = xMajor ? lastB : lastA;
    drawn(std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + reach, std::max(y0, y1) + reach);
}

void ChartCanvas::drawn(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    const qint64 l = std::max<qint64>(left, 0), t = std::max<qint64>(top, 0);
    const qint64 r = std::min<qint64>(right, m_width - 1), b = std::min<qint64>(bottom, m_height - 1);
    if (l <= r && t <= b)
        m_drawn |= QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b)));
}

void ChartCanvas::stamp(qint64 x, qint64 y, int width, QRgb rgb)
{
    // The square of a wide pen, clipped to the chart.
    const qint64 x0 = std::max<qint64>(x - width / 2, 0), x1 = std::min<qint64>(x - width / 2 + width, m_width);
    const qint64 y0 = std::max<qint64>(y - width / 2, 0), y1 = std::min<qint64>(y - width / 2 + width, m_height);
    for (qint64 py = y0; py < y1; ++py)
        for (qint64 px = x0; px < x1; ++px)
            reinterpret_cast<QRgb *>(m_bits + qsizetype(py) * m_stride)[px] = rgb;
    drawn(x0, y0, x1 - 1, y1 - 1);
}

namespace {

// Which part of an ellipse filling a w x h box a pixel of the box is: 0 outside, 1 the outline
// (the pen's width inside the edge), 2 inside.
class EllipseShape {
public:
    EllipseShape(qint64 w, qint64 h, int penWidth)
        : m_cx(double(w) / 2), m_cy(double(h) / 2), m_outerX(1.0 / (m_cx * m_cx)), m_outerY(1.0 / (m_cy * m_cy))
    {
        const double ix = m_cx - penWidth, iy = m_cy - penWidth;
        m_hollow = ix > 0 && iy > 0;
        m_innerX = m_hollow ? 1.0 / (ix * ix) : 0;
        m_innerY = m_hollow ? 1.0 / (iy * iy) : 0;
    }
    char kindAt(qint64 x, qint64 y) const
    {
        const double dx = double(x) + 0.5 - m_cx, dy = double(y) + 0.5 - m_cy;
        if (dx * dx * m_outerX + dy * dy * m_outerY > 1.0)
            return 0;
        return m_hollow && dx * dx * m_innerX + dy * dy * m_innerY <= 1.0 ? 2 : 1;
    }

private:
    double m_cx, m_cy, m_outerX, m_outerY, m_innerX = 0, m_innerY = 0;
    bool m_hollow = false;
};

} // namespace

void ChartCanvas::ellipse(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    beginDrawing();
    // The ellipse covers the pixels of its box, edges included, so a circle of radius r around a
    // pixel is symmetric about it.
    const qint64 l = std::min(left, right), r = std::max(left, right);
    const qint64 t = std::min(top, bottom), b = std::max(top, bottom);
    if (r < 0 || b < 0 || l >= m_width || t >= m_height)
        return;
    const int pw = penWidth > 1 ? penWidth : 1;
    const qint64 w = r - l + 1, h = b - t + 1;
    const EllipseShape shape(w, h, pw);
    // The shape depends only on the box's size and the pen: markers reuse it.
    const bool keepShape = w <= 2048 && h <= 2048;
    if (keepShape && (m_shapeSize != QSize(int(w), int(h)) || m_shapePen != pw)) {
        m_shapeSize = QSize(int(w), int(h));
        m_shapePen = pw;
        m_shape.resize(qsizetype(w * h));
        for (qint64 y = 0; y < h; ++y)
            for (qint64 x = 0; x < w; ++x)
                m_shape[qsizetype(y * w + x)] = shape.kindAt(x, y);
    }
    const QRgb pen = ToRgb(penColor), brush = ToRgb(brushColor);
    const qint64 x0 = std::max<qint64>(l, 0), x1 = std::min<qint64>(r + 1, m_width);
    const qint64 y0 = std::max<qint64>(t, 0), y1 = std::min<qint64>(b + 1, m_height);
    for (qint64 py = y0; py < y1; ++py) {
        auto *row = reinterpret_cast<QRgb *>(m_bits + qsizetype(py) * m_stride);
        for (qint64 px = x0; px < x1; ++px) {
            const char kind = keepShape ? m_shape[qsizetype((py - t) * w + (px - l))] : shape.kindAt(px - l, py - t);
            if (kind)
                row[px] = kind == 2 ? brush : pen;
        }
    }
    drawn(x0, y0, x1 - 1, y1 - 1);
}

void ChartCanvas::textOut(qint64 x, qint64 y, const QString &text)
{
    // The font is resolved once per name and size: a search may label many trails. Its size is
    // taken at 96 pixels per inch whatever the screen, so charts are the same on every machine.
    if (m_fontKey != qMakePair(fontName, fontSize)) {
        m_fontKey = qMakePair(fontName, fontSize);
        m_font = QFont(fontName);
        m_font.setPixelSize(std::max(1, int(std::lround(fontSize * 96.0 / 72.0))));
        // Drawn as the layout's bitmap fonts are: whole pixels, never blended into the chart, so a
        // text drawn again over itself leaves the same pixels.
        m_font.setStyleStrategy(QFont::NoAntialias);
        const QFontMetrics metrics(m_font);
        m_fontAscent = metrics.ascent();
        m_fontHeight = metrics.height();
    }
    // A text wholly off the chart draws nothing; what is left fits in int coordinates.
    if (x >= m_pixels.width() || y >= m_pixels.height() || y + m_fontHeight <= 0)
        return;
    const QFontMetrics metrics(m_font);
    if (x + metrics.horizontalAdvance(text) + m_fontHeight <= 0)
        return;
    QPainter p(&m_pixels);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // Glyphs stay inside their opaque cells: an overhang would mark the chart beside them.
    p.setClipRect(QRect(int(x), int(y), metrics.horizontalAdvance(text), m_fontHeight));
    p.setFont(m_font);
    p.setPen(fontColor);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor::fromRgb(ToRgb(brushColor)));
    p.drawText(int(x), int(y) + m_fontAscent, text); // the pen position does not move
    drawn(x - m_fontHeight, y, x + metrics.horizontalAdvance(text) + m_fontHeight, y + m_fontHeight);
}
