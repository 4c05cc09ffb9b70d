/*
 * Shows a picture owned elsewhere at any zoom, if wanted through a night-vision copy, and passes
 * mouse, wheel and key input on as signals. At zoom 1 painting copies straight from the picture.
 * At other zooms it copies from a scaled image of one area of the widget, which is rebuilt when an
 * exposed part lies outside it. Changes to the picture must be reported through pictureChanged,
 * which brings the night copy and the scaled image up to date; an empty m_zoomedArea marks the
 * scaled image as stale.
 */
#include "app/chart_image.h"

#include "chart/night_vision.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

ChartImage::ChartImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Only the pointer is kept, so the image must outlive its use here. Null is allowed: the size
// stays and nothing is painted. Sizes round up so a partly covered last pixel is still shown: 1001
// at zoom 0.5 gives 501.
void ChartImage::setPicture(const QImage *picture, bool dark)
{
    m_picture = picture;
    m_page = dark ? NightVision::Page::Dark : NightVision::Page::Light;
    m_zoomedArea = QRect();
    if (m_picture)
        resize(QSize(int(std::ceil(m_picture->width() * m_zoom)), int(std::ceil(m_picture->height() * m_zoom))));
    remakeNightPicture();
    update();
}

void ChartImage::pictureChanged(const QRect &rect)
{
    // The night copy comes first, as the scaled image may be redrawn from it below.
    if (m_night && m_picture)
        NightVision::Convert(*m_picture, m_nightPicture, rect, m_brightness, m_page);
    if (m_zoom == 1) {
        update(rect);
        return;
    }
    // At zoom 1.5 a 5 x 5 change at (10, 10) covers 15 to 22.5, is aligned to 8 pixels and grown
    // to 10 from 14. The margin takes in neighbours that smoothing blends with the change.
    const QRect shown = QRectF(rect.x() * m_zoom, rect.y() * m_zoom, rect.width() * m_zoom, rect.height() * m_zoom)
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1);
    // Only the part already in the scaled image is redrawn; the rest is made when it is exposed.
    if (const QRect kept = shown & m_zoomedArea; !kept.isEmpty() && m_picture) {
        QPainter into(&m_zoomed);
        into.translate(-m_zoomedArea.topLeft());
        drawScaled(into, kept);
    }
    update(shown);
}

void ChartImage::setZoom(double zoom)
{
    m_zoom = zoom;
    setPicture(m_picture, m_page == NightVision::Page::Dark);
}

// At zoom 2, widget x 7 gives 7.5 / 2 = 3.75, chart pixel 3; at 0.25, x 10 gives 42, out of 40 to
// 43.
QPoint ChartImage::chartPixelAt(QPointF widgetPoint) const
{
    // The screen pixel's centre: below 100 % the middle chart pixel of those it shows.
    return QPoint(int(std::floor((std::floor(widgetPoint.x()) + 0.5) / m_zoom)),
                  int(std::floor((std::floor(widgetPoint.y()) + 0.5) / m_zoom)));
}

// Goes through the pixel's centre, so chartPixelAt leads back when enlarged: at zoom 2 pixel 3
// gives 7. Below zoom 1 several chart pixels share one widget point.
QPoint ChartImage::widgetPointOf(QPoint chartPixel) const
{
    return QPoint(int(std::floor((chartPixel.x() + 0.5) * m_zoom)), int(std::floor((chartPixel.y() + 0.5) * m_zoom)));
}

void ChartImage::wheelEvent(QWheelEvent *event)
{
    // Left unaccepted, a plain wheel turn goes on to the parent widget.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // Fine wheels send parts of a 120-unit notch. Three turns of 50 make 150: one step, with 30
    // kept for the next event. Backward turns work alike, as the division rounds towards zero.
    m_wheel += event->angleDelta().y();
    const int steps = m_wheel / 120;
    m_wheel -= steps * 120;
    if (steps != 0)
        emit zoomWheel(steps, event->position().toPoint());
    event->accept();
}

void ChartImage::setNightVision(bool on, int brightnessPercent)
{
    m_night = on;
    m_brightness = brightnessPercent;
    // The scaled image still holds the old colours.
    m_zoomedArea = QRect();
    remakeNightPicture();
    update();
}

void ChartImage::remakeNightPicture()
{
    if (!m_night || !m_picture) {
        m_nightPicture = QImage();
        return;
    }
    if (m_nightPicture.size() != m_picture->size())
        m_nightPicture = QImage(m_picture->size(), QImage::Format_RGB32);
    NightVision::Convert(*m_picture, m_nightPicture, m_picture->rect(), m_brightness, m_page);
}

void ChartImage::keyPressEvent(QKeyEvent *event)
{
    emit keyPressed(event);
}

void ChartImage::leaveEvent(QEvent *event)
{
    emit mouseLeft();
    QWidget::leaveEvent(event);
}

void ChartImage::paintEvent(QPaintEvent *event)
{
    if (!m_picture)
        return;
    QPainter p(this);
    if (m_zoom == 1) {
        const QRect exposed = event->rect() & QRect(QPoint(0, 0), m_picture->size());
        if (!exposed.isEmpty())
            p.drawImage(exposed.topLeft(), *shownPicture(), exposed);
        return;
    }
    const QRect exposed = event->rect() & rect();
    if (exposed.isEmpty())
        return;
    // The centre is that of the exposed part, and uniting with it makes sure it is covered. A
    // fully exposed 800 x 600 view gets up to 1312 x 1112, so short scrolls only copy.
    if (!m_zoomedArea.contains(exposed)) {
        // The view and a margin around it, scaled once.
        const QSize view = parentWidget() ? parentWidget()->size() : exposed.size();
        constexpr int Margin = 256;
        QRect area(exposed.center() - QPoint(view.width() / 2 + Margin, view.height() / 2 + Margin),
                   view + QSize(2 * Margin, 2 * Margin));
        area = (area | exposed) & rect();
        m_zoomed = QImage(area.size(), QImage::Format_RGB32);
        // The picture's last row and column may cover a part of a screen pixel only.
        m_zoomed.fill(palette().color(QPalette::Window));
        QPainter into(&m_zoomed);
        into.translate(-area.topLeft());
        drawScaled(into, area);
        // From here on m_zoomed is in step with this area, and its top left is the widget point
        // that pixel (0, 0) stands for.
        m_zoomedArea = area;
    }
    p.drawImage(exposed.topLeft(), m_zoomed, exposed.translated(-m_zoomedArea.topLeft()));
}

void ChartImage::drawScaled(QPainter &p, const QRect &area) const
{
    // The chart pixels the area shows, each drawn as a square (no smoothing: a pixel to plot on
    // stays a pixel).
    const QRect source = QRect(chartPixelAt(area.topLeft()), chartPixelAt(area.bottomRight())).adjusted(-1, -1, 1, 1)
                         & m_picture->rect();
    if (source.isEmpty())
        return;
    // The target is computed from whole chart pixels and not rounded, so a patch drawn later lines
    // up with its surroundings.
    const QRectF target(source.x() * m_zoom, source.y() * m_zoom, source.width() * m_zoom, source.height() * m_zoom);
    p.save();
    // The source reaches a chart pixel beyond the area on each side; the clip keeps that from
    // spilling over.
    p.setClipRect(area);
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1); // smaller: stars kept visible
    p.drawImage(target, *shownPicture(), source);
    p.restore();
}

void ChartImage::mousePressEvent(QMouseEvent *event)
{
    // Positions in the mouse signals are widget points; only doubleClicked carries a chart pixel.
    emit mousePressed(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

void ChartImage::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->buttons(), event->modifiers(), event->position().toPoint());
}

void ChartImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click: the double-click first, then the press.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(chartPixelAt(event->position()));
    // Qt sends the double-click event in place of the second press, so without this the receiver
    // would miss a press.
    emit mousePressed(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

void ChartImage::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuRequested(event->globalPos());
}
