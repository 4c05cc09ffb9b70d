/*
 * Shows a borrowed QImage one to one at the widget's origin, so the mouse positions sent out as
 * signals are also picture pixels. The image is held by pointer and not watched: its owner keeps
 * it alive while it is set, and asks for an update after drawing on it.
 */
#include "chart/chart_image.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

ChartImage::ChartImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ChartImage::setPicture(const QImage *picture)
{
    m_picture = picture;
    // A null picture leaves the widget at its last size; paintEvent then draws nothing.
    if (m_picture)
        resize(m_picture->size());
    update();
}

void ChartImage::paintEvent(QPaintEvent *event)
{
    if (!m_picture)
        return;
    QPainter p(this);
    // Source and target are the same rectangle, so clipping it to the picture keeps the pixels
    // unscaled.
    const QRect exposed = event->rect() & QRect(QPoint(0, 0), m_picture->size());
    if (!exposed.isEmpty())
        p.drawImage(exposed.topLeft(), *m_picture, exposed);
}

void ChartImage::mousePressEvent(QMouseEvent *event)
{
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
        emit doubleClicked();
    emit mousePressed(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

void ChartImage::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuRequested(event->globalPos());
}
