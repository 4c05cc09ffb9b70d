/*
 * Paints the icon with vector shapes in fixed coordinates, scaled to the size asked for, so that
 * AppIcon can draw each size afresh instead of shrinking one picture.
 */
#include "chart/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

QImage DrawAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64-unit square.
    p.scale(size / 64.0, size / 64.0);
    p.setBrush(QColor(16, 24, 64));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    // The gradient runs between the same two points as the line, so the stroke is transparent at
    // its upper left end and white where the head is drawn over it.
    QLinearGradient trail(QPointF(12, 14), QPointF(46, 46));
    trail.setColorAt(0, QColor(255, 255, 255, 0));
    trail.setColorAt(1, QColor(255, 255, 255));
    p.setPen(QPen(QBrush(trail), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 14), QPointF(46, 46));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 200));
    p.drawEllipse(QPointF(47, 47), 5, 5);
    p.setBrush(Qt::white);
    for (const QPointF star : {QPointF(48, 14), QPointF(20, 46), QPointF(36, 22)})
        p.drawEllipse(star, 1.5, 1.5);
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return icon;
}
