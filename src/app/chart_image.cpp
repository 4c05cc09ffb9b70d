#include "app/chart_image.h"

#include "chart/night_vision.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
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
    if (m_picture)
        resize(m_picture->size());
    remakeNightPicture();
    update();
}

void ChartImage::pictureChanged(const QRect &rect)
{
    if (m_night && m_picture)
        NightVision::Convert(*m_picture, m_nightPicture, rect, m_brightness);
    update(rect);
}

void ChartImage::setNightVision(bool on, int brightnessPercent)
{
    m_night = on;
    m_brightness = brightnessPercent;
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
    NightVision::Convert(*m_picture, m_nightPicture, m_picture->rect(), m_brightness);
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
    const QRect exposed = event->rect() & QRect(QPoint(0, 0), m_picture->size());
    if (!exposed.isEmpty())
        p.drawImage(exposed.topLeft(), *shownPicture(), exposed);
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
        emit doubleClicked(event->position().toPoint());
    emit mousePressed(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

void ChartImage::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuRequested(event->globalPos());
}
