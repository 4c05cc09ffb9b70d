#pragma once

#include "chart/night_vision.h"

#include <QImage>
#include <QWidget>

class QPainter;

// The chart image: paints the displayed chart at its top-left corner, only the exposed rectangle,
// at a zoom (each chart pixel a square of zoom × zoom screen pixels), and takes the picture's size
// times the zoom. Its mouse events go out as signals: presses and moves in its own coordinates
// (for dragging), double-clicks as the chart pixel under the pointer.
class ChartImage : public QWidget {
    Q_OBJECT
public:
    explicit ChartImage(QWidget *parent = nullptr);

    // The picture is not copied: drawing on it must not make a second copy of shared pixels. A
    // dark one is a photograph of the night sky: night vision keeps its dark as dark.
    void setPicture(const QImage *picture, bool dark = false);
    // The picture was drawn on inside the rectangle: shown again (and its night view made anew).
    void pictureChanged(const QRect &rect);
    // Shows the picture in night vision (a red view of it; the picture itself is untouched).
    void setNightVision(bool on, int brightnessPercent);
    bool nightVision() const { return m_night; }
    // The zoom, 0.25 to 4 (1: one screen pixel per chart pixel).
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // The chart pixel under a point of the widget, and the widget point at a chart pixel's centre.
    QPoint chartPixelAt(QPointF widgetPoint) const;
    QPoint widgetPointOf(QPoint chartPixel) const;
    // What is on the screen: the night view in night vision, else the picture itself.
    const QImage *shownPicture() const { return m_night ? &m_nightPicture : m_picture; }

signals:
    void mousePressed(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void doubleClicked(QPoint chartPixel);
    // Ctrl and the wheel: steps in (positive) or out at that widget point.
    void zoomWheel(int steps, QPoint pos);
    void contextMenuRequested(QPoint globalPos);
    void keyPressed(QKeyEvent *event);
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void remakeNightPicture();
    // Draws the picture scaled into the widget's rectangle `area` of the painter.
    void drawScaled(QPainter &p, const QRect &area) const;

    // At a zoom other than 100 %: the scaled picture of the view and a margin around it, kept so
    // that dragging copies pixels rather than scaling them again.
    QImage m_zoomed;
    QRect m_zoomedArea; // in widget coordinates; empty: nothing kept

    const QImage *m_picture = nullptr;
    bool m_night = false;
    NightVision::Page m_page = NightVision::Page::Light;
    int m_brightness = 100;
    QImage m_nightPicture;
    double m_zoom = 1;
    int m_wheel = 0; // eighths of a degree not yet a step
};
