#include "app/chart_viewport.h"

#include "app/chart_image.h"
#include "app/sky_panel.h"
#include "control/chart_panning.h"

#include <QCursor>
#include <QKeyEvent>

#include <algorithm>

QString ChartViewport::load(const QString &chartPath)
{
    m_image->move(0, 0);
    const QString projectionProblem = m_chart.load(chartPath);
    m_image->setPicture(&m_chart.displayed()->bitmap.pixels);
    m_minImageLeft = m_client->width() - m_image->width();
    m_minImageTop = m_client->height() - m_image->height();
    centre();
    m_readOutPixel = QPoint(-1, -1);
    m_sky->setHasProjection(m_chart.projection() != nullptr);
    return projectionProblem;
}

void ChartViewport::viewResized()
{
    m_minImageLeft = m_client->width() - m_image->width();
    m_minImageTop = m_client->height() - m_image->height();
    // A view grown past the image's edge shows more of the image rather than an empty strip.
    QPoint at = m_image->pos();
    if (m_minImageLeft <= 0)
        at.setX(std::clamp(at.x(), m_minImageLeft, 0));
    if (m_minImageTop <= 0)
        at.setY(std::clamp(at.y(), m_minImageTop, 0));
    if (at != m_image->pos())
        m_image->move(at);
}

void ChartViewport::centreAt(int x, int y) { m_image->move(CenteredImagePosition(m_scrollBox->size(), x, y)); }

void ChartViewport::centre() { centreAt(m_image->width() / 2, m_image->height() / 2); }

void ChartViewport::showClean()
{
    m_chart.showClean();
    if (m_chart.loaded())
        m_image->setPicture(&m_chart.displayed()->bitmap.pixels);
}

void ChartViewport::drawn() { m_image->pictureChanged(m_chart.takeDrawnRect()); }

void ChartViewport::move(Qt::MouseButtons buttons, QPoint pos)
{
    QPoint under = pos; // the chart point under the pointer once this event is done
    if (buttons & Qt::LeftButton) {
        const QPoint next = PanStep(m_image->pos(), pos, m_panAnchor, m_minImageLeft, m_minImageTop);
        under -= next - m_image->pos();
        if (next != m_image->pos())
            m_image->move(next);
    }
    m_keyboard.follow(under);
    // While dragging, the same chart point stays under the pointer: nothing to read out again.
    const ChartProjection *projection = m_chart.projection().get();
    if (projection && m_sky->isVisible() && under != m_readOutPixel) {
        m_readOutPixel = under;
        m_sky->showPointer(projection->contains(under) ? std::optional(projection->pixelToSky(under)) : std::nullopt);
    }
}

std::optional<QPoint> ChartViewport::key(QKeyEvent *event)
{
    // The keys start from the middle of the view when the pointer is not over the chart.
    const QPoint middle = m_image->mapFrom(m_scrollBox, m_scrollBox->rect().center());
    if (event->key() == Qt::Key_Space)
        return event->isAutoRepeat() ? std::nullopt : std::optional(m_keyboard.point(middle));
    const std::optional<QPoint> step = KeyboardPointer::step(event->key(), event->modifiers() & Qt::ShiftModifier);
    if (!step) {
        event->ignore();
        return std::nullopt;
    }
    const QPoint at = m_keyboard.move(*step, middle);
    QCursor::setPos(m_image->mapToGlobal(at)); // the mouse pointer shows where the keys are
    move(Qt::NoButton, at);
    return std::nullopt;
}
