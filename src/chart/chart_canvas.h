#pragma once

#include "chart/bitmap_file.h"
#include "chart/colour.h"

#include <QImage>
#include <QByteArray>
#include <QFont>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QString>

// The drawing surface of the displayed chart, with the classic drawing rules: aliased; a line
// covers its start pixel and stops short of its end pixel; pen widths 0 and 1 both draw one
// pixel; an ellipse fills its bounding box (edges included), outlined by the pen and filled by
// the brush;
// text is drawn on an opaque cell of the brush colour.
class ChartCanvas {
public:
    explicit ChartCanvas(QImage &pixels);

    TColor penColor = clBlack;
    int penWidth = 1;
    TColor brushColor = clWhite;
    QString fontName = QStringLiteral("MS Sans Serif");
    int fontSize = 8; // points
    QColor fontColor;  // the system's window-text colour

    QPoint penPos() const { return m_penPos; }
    // The part of the chart drawn on since the last call (empty when nothing was drawn).
    QRect takeDrawnRect()
    {
        const QRect r = m_drawn;
        m_drawn = QRect();
        return r;
    }

    void setPixel(int x, int y, TColor colour);
    void moveTo(int x, int y);
    void lineTo(int x, int y);
    // Boxes and text positions are 64-bit: stored points may lie anywhere in 32 bits.
    void ellipse(qint64 left, qint64 top, qint64 right, qint64 bottom);
    void textOut(qint64 x, qint64 y, const QString &text);

private:
    // Takes the pixels for writing once per drawing operation (the first one copies shared pixels).
    void beginDrawing();
    void stamp(qint64 x, qint64 y, int width, QRgb rgb);
    void plot(int x, int y, QRgb rgb)
    {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
            reinterpret_cast<QRgb *>(m_bits + qsizetype(y) * m_stride)[x] = rgb;
            m_drawn |= QRect(x, y, 1, 1);
        }
    }
    // Notes a drawn box, given by its corners in 64 bits, clipped to the chart.
    void drawn(qint64 left, qint64 top, qint64 right, qint64 bottom);

    QImage &m_pixels;
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    int m_width = 0, m_height = 0;
    QPair<QString, int> m_fontKey;
    QFont m_font;
    int m_fontAscent = 0;
    int m_fontHeight = 0;
    // The last ellipse's shape (0 outside, 1 outline, 2 inside), reused for boxes of its size.
    QByteArray m_shape;
    QSize m_shapeSize;
    int m_shapePen = 0;
    QPoint m_penPos;
    QRect m_drawn;
};

// The bitmap the chart image shows, with its own canvas at the start settings.
class DisplayedChart {
public:
    explicit DisplayedChart(const Bitmap &bitmap) : bitmap(bitmap), canvas(this->bitmap.pixels) {}
    DisplayedChart(const DisplayedChart &) = delete;
    DisplayedChart &operator=(const DisplayedChart &) = delete;

    Bitmap bitmap;
    ChartCanvas canvas;
};
