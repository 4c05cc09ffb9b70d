#include "chart/chart_canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cstdlib>

ChartCanvas::ChartCanvas(QImage &pixels)
    : fontColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Text)), m_pixels(pixels)
{
}

void ChartCanvas::plot(int x, int y, QRgb rgb)
{
    if (x < 0 || y < 0 || x >= m_pixels.width() || y >= m_pixels.height())
        return;
    reinterpret_cast<QRgb *>(m_pixels.scanLine(y))[x] = rgb;
}

void ChartCanvas::setPixel(int x, int y, TColor colour) { plot(x, y, ToRgb(colour)); }

void ChartCanvas::moveTo(int x, int y) { m_penPos = QPoint(x, y); }

void ChartCanvas::lineTo(int x, int y)
{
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
    int x0 = m_penPos.x(), y0 = m_penPos.y();
    m_penPos = QPoint(x, y);
    if (x0 == x && y0 == y) {
        // A zero-length stroke leaves a dot only with a wide pen.
        if (w > 1)
            stamp(x, y);
        return;
    }
    const qint64 dx = std::llabs(qint64(x) - x0), dy = -std::llabs(qint64(y) - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    qint64 err = dx + dy;
    // The end pixel is not drawn.
    while (!(x0 == x && y0 == y)) {
        stamp(x0, y0);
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
}

void ChartCanvas::ellipse(int left, int top, int right, int bottom)
{
    QPainter p(&m_pixels);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor::fromRgb(ToRgb(penColor)));
    pen.setWidth(penWidth > 1 ? penWidth : 0);
    p.setPen(pen);
    p.setBrush(QColor::fromRgb(ToRgb(brushColor)));
    p.drawEllipse(QRect(left, top, right - left, bottom - top));
}

void ChartCanvas::textOut(int x, int y, const QString &text)
{
    QPainter p(&m_pixels);
    QFont font(fontName);
    font.setPointSize(fontSize);
    p.setFont(font);
    p.setPen(fontColor);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor::fromRgb(ToRgb(brushColor)));
    p.drawText(x, y + QFontMetrics(font, &m_pixels).ascent(), text);
    m_penPos = QPoint(x + QFontMetrics(font, &m_pixels).horizontalAdvance(text), y);
}
