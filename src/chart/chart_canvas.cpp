#include "chart/chart_canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// Clips the segment to the rectangle (Liang-Barsky); false when nothing of it lies inside.
bool clipSegment(double &x0, double &y0, double &x1, double &y1, double left, double top, double right, double bottom)
{
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy, nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

} // namespace

void ChartCanvas::lineTo(int x, int y)
{
    beginDrawing();
    const QRgb rgb = ToRgb(penColor);
    const int w = penWidth > 1 ? penWidth : 1;
    auto stamp = [&](int px, int py) {
        if (w == 1) {
            plot(px, py, rgb);
            return;
        }
        const int x0 = px - w / 2, y0 = py - w / 2;
        for (int dy = 0; dy < w; ++dy)
            for (int dx = 0; dx < w; ++dx)
                plot(x0 + dx, y0 + dy, rgb);
    };
    const QPoint from = m_penPos;
    m_penPos = QPoint(x, y);
    if (from == m_penPos) {
        // A zero-length stroke leaves a dot only with a wide pen.
        if (w > 1)
            stamp(x, y);
        return;
    }
    if (w == 1 && QRect(0, 0, m_width, m_height).contains(from) && QRect(0, 0, m_width, m_height).contains(m_penPos)) {
        // The common case, a thin line within the chart: stepped along its major axis in fixed
        // point, with no clipping and no bounds checks.
        const int dx = x - from.x(), dy = y - from.y();
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const qint64 stepX = (qint64(dx) << 16) / steps, stepY = (qint64(dy) << 16) / steps;
        qint64 fx = (qint64(from.x()) << 16) + 0x8000, fy = (qint64(from.y()) << 16) + 0x8000;
        for (int i = 0; i < steps; ++i, fx += stepX, fy += stepY)
            reinterpret_cast<QRgb *>(m_bits + qsizetype(fy >> 16) * m_stride)[fx >> 16] = rgb;
        return;
    }
    // Stored trails may lie far outside the chart: walk only the part that can show.
    const int margin = w + 1;
    const QRect area(-margin, -margin, m_pixels.width() + 2 * margin, m_pixels.height() + 2 * margin);
    qint64 x0 = from.x(), y0 = from.y(), x1 = x, y1 = y;
    bool drawEnd = false;
    if (!area.contains(from) || !area.contains(m_penPos)) {
        double fx0 = double(x0), fy0 = double(y0), fx1 = double(x1), fy1 = double(y1);
        if (!clipSegment(fx0, fy0, fx1, fy1, area.left(), area.top(), area.right(), area.bottom()))
            return;
        drawEnd = !area.contains(m_penPos);
        x0 = std::llround(fx0);
        y0 = std::llround(fy0);
        x1 = std::llround(fx1);
        y1 = std::llround(fy1);
    }
    const qint64 dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    qint64 err = dx + dy;
    // The end pixel is not drawn.
    while (!(x0 == x1 && y0 == y1)) {
        stamp(int(x0), int(y0));
        const qint64 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    if (drawEnd)
        stamp(int(x1), int(y1));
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

void ChartCanvas::ellipse(int left, int top, int right, int bottom)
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
}

void ChartCanvas::textOut(int x, int y, const QString &text)
{
    // The font is resolved once per name and size: a search may label many trails.
    if (m_fontKey != qMakePair(fontName, fontSize)) {
        m_fontKey = qMakePair(fontName, fontSize);
        m_font = QFont(fontName);
        m_font.setPointSize(fontSize);
        m_fontAscent = QFontMetrics(m_font, &m_pixels).ascent();
    }
    QPainter p(&m_pixels);
    p.setFont(m_font);
    p.setPen(fontColor);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor::fromRgb(ToRgb(brushColor)));
    p.drawText(x, y + m_fontAscent, text); // the pen position does not move
}
