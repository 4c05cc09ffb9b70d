/*
 * Places the chart image inside its view by moving and resizing the image widget; a negative left
 * or top means that part of the picture is hidden beyond the edge. The chart state holds the
 * pixels and the widget gets a pointer to them, so a new or altered picture has to be announced to
 * it. The pan limits are the view's size minus the image's and must be worked out again when
 * either changes. Arrow keys end in the same move() as the mouse, which keeps the read-out and the
 * keyboard's point together.
 */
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
    // If this throws, pictureReplaced() is not reached: the image is already at 0, 0, but the pan
    // limits stay as they were.
    const QString projectionProblem = m_chart.load(chartPath);
    pictureReplaced();
    return projectionProblem;
}

void ChartViewport::showPhotograph(const QImage &pixels, const QString &path,
                                   std::shared_ptr<const ChartProjection> projection)
{
    m_image->move(0, 0);
    m_chart.showPhotograph(pixels, path, std::move(projection));
    pictureReplaced();
}

void ChartViewport::addPhotographSolution(std::shared_ptr<const ChartProjection> projection,
                                          const std::function<void(QImage &)> &drawOver)
{
    m_chart.addPhotographSolution(std::move(projection), drawOver);
    if (!m_chart.loaded())
        return;
    // The whole rectangle is announced, since drawOver is given the whole image to draw on.
    // Position and pan limits stay, unlike in pictureReplaced().
    m_image->pictureChanged(m_chart.displayed()->bitmap.pixels.rect());
    // (-1, -1) stands for no pixel read out, so the next move asks the new projection even if the
    // pointer has not left its pixel.
    m_readOutPixel = QPoint(-1, -1);
    m_sky->setHasProjection(m_chart.projection() != nullptr);
}

void ChartViewport::pictureReplaced()
{
    // This comes first because the limits below use the image's new width and height. A photograph
    // path that is not empty marks the picture as dark.
    m_image->setPicture(&m_chart.displayed()->bitmap.pixels, !m_chart.photographPath().isEmpty());
    // For a view 800 wide and an image 2000 wide the limit is -1200, so the left edge may run from
    // -1200 to 0.
    m_minImageLeft = m_client->width() - m_image->width();
    m_minImageTop = m_client->height() - m_image->height();
    centre();
    m_readOutPixel = QPoint(-1, -1);
    m_sky->setHasProjection(m_chart.projection() != nullptr);
}

void ChartViewport::viewResized()
{
    m_minImageLeft = m_client->width() - m_image->width();
    m_minImageTop = m_client->height() - m_image->height();
    // A view grown past the image's edge shows more of the image rather than an empty strip.
    QPoint at = m_image->pos();
    // A positive limit means the image is smaller than the view; it is then left in place, and
    // std::clamp would not allow a lower bound above the upper. Example: an image 2000 wide at
    // -1000 in a view grown to 1400 has the limit -600 and moves to -600.
    if (m_minImageLeft <= 0)
        at.setX(std::clamp(at.x(), m_minImageLeft, 0));
    if (m_minImageTop <= 0)
        at.setY(std::clamp(at.y(), m_minImageTop, 0));
    if (at != m_image->pos())
        m_image->move(at);
}

void ChartViewport::centreAt(int x, int y)
{
    // The image's position is in screen pixels, so the chart pixel is first converted at the
    // present zoom.
    const QPoint at = m_image->widgetPointOf(QPoint(x, y));
    m_image->move(CenteredImagePosition(m_scrollBox->size(), at.x(), at.y()));
}

double ChartViewport::zoom() const { return m_image->zoom(); }

double ChartViewport::zoomTo(double factor, std::optional<QPoint> viewPoint)
{
    factor = std::clamp(factor, 0.25, 4.0);
    const double before = m_image->zoom();
    if (factor == before)
        return factor;
    // The chart point under the anchor stays there.
    const QPoint anchor = viewPoint.value_or(m_client->rect().center());
    // Example: with the image at (-100, -50) and zoom 1, the anchor (400, 300) lies on chart point
    // (500, 350). At zoom 2 that point is at (1000, 700) in the image, which therefore moves to
    // (-600, -400).
    const QPointF chartPoint = QPointF(anchor - m_image->pos()) / before;
    m_image->setZoom(factor);
    QPoint at = anchor - (chartPoint * factor).toPoint();
    // A chart smaller than the view stands in its middle.
    if (m_image->width() < m_client->width())
        at.setX((m_client->width() - m_image->width()) / 2);
    if (m_image->height() < m_client->height())
        at.setY((m_client->height() - m_image->height()) / 2);
    m_image->move(at);
    // Renews the limits for the new size and pulls the image in where the anchor would leave an
    // empty strip at an edge.
    viewResized();
    m_readOutPixel = QPoint(-1, -1);
    return factor;
}

namespace {
// Must stay in rising order: both loops below keep the last step that passes their test.
constexpr double ZoomSteps[] = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 1, 1.5, 2, 3, 4};
}

double ChartViewport::zoomToFit()
{
    if (!m_chart.loaded())
        return zoom();
    const QImage &picture = m_chart.displayed()->bitmap.pixels;
    // The tighter side decides. A picture of 2000 × 1000 in a view of 800 × 600 gives 0.4 and 0.6,
    // so 0.4, and the step chosen is 1/3. If no step fits, the smallest is used.
    const double fits = std::min(double(m_client->width()) / picture.width(), double(m_client->height()) / picture.height());
    double step = ZoomSteps[0];
    for (double s : ZoomSteps)
        if (s <= std::min(fits, 1.0) + 1e-9)
            step = s;
    return zoomTo(step);
}

double ChartViewport::zoomBy(int steps, std::optional<QPoint> viewPoint)
{
    const auto &Steps = ZoomSteps;
    const double now = m_image->zoom();
    // The step now (or the nearest below it), then so many steps on.
    int index = 0;
    // The small tolerance lets a zoom that equals a step up to rounding, such as 2/3, count as
    // that step.
    for (int i = 0; i < int(std::size(Steps)); ++i)
        if (Steps[i] <= now + 1e-9)
            index = i;
    // Example: at 0.4 the index is that of 1/3. One step in gives 0.5; one step out first goes up
    // to 0.5 and then down to 1/3, not past it to 0.25.
    if (steps < 0 && Steps[index] < now - 1e-9)
        ++index; // between two steps, going down starts from the one above
    index = std::clamp(index + steps, 0, int(std::size(Steps)) - 1);
    return zoomTo(Steps[index], viewPoint);
}

void ChartViewport::centre() { centreAt(m_chart.loaded() ? m_chart.displayed()->bitmap.pixels.width() / 2 : 0,
                                        m_chart.loaded() ? m_chart.displayed()->bitmap.pixels.height() / 2 : 0); }

void ChartViewport::showClean()
{
    m_chart.showClean();
    if (m_chart.loaded())
        m_image->setPicture(&m_chart.displayed()->bitmap.pixels, !m_chart.photographPath().isEmpty());
}

void ChartViewport::drawn() { m_image->pictureChanged(m_chart.takeDrawnRect()); }

void ChartViewport::move(Qt::MouseButtons buttons, QPoint pos)
{
    QPoint under = pos; // the chart point under the pointer once this event is done
    if (buttons & Qt::LeftButton) {
        const QPoint next = PanStep(m_image->pos(), pos, m_panAnchor, m_minImageLeft, m_minImageTop);
        // When the image moves right by 10, a still pointer lies 10 further left in the image's
        // own coordinates. This must be worked out before the image moves, while pos() is still
        // the old place.
        under -= next - m_image->pos();
        if (next != m_image->pos())
            m_image->move(next);
    }
    const QPoint pixel = m_image->chartPixelAt(under);
    m_keyboard.follow(pixel);
    // While dragging, the same chart point stays under the pointer: nothing to read out again.
    const ChartProjection *projection = m_chart.projection().get();
    if (projection && m_sky->isVisible() && pixel != m_readOutPixel) {
        m_readOutPixel = pixel;
        // Outside the projection the panel gets no position, which differs from a position of
        // zero.
        m_sky->showPointer(projection->contains(pixel) ? std::optional(projection->pixelToSky(pixel)) : std::nullopt);
    }
}

std::optional<QPoint> ChartViewport::key(QKeyEvent *event)
{
    // The keys start from the middle of the view when the pointer is not over the chart.
    const QPoint middle = m_image->chartPixelAt(m_image->mapFrom(m_scrollBox, m_scrollBox->rect().center()));
    // A held Space repeats; only its first press gives a point, so one press marks once.
    if (event->key() == Qt::Key_Space)
        return event->isAutoRepeat() ? std::nullopt : std::optional(m_keyboard.point(middle));
    const std::optional<QPoint> step = KeyboardPointer::step(event->key(), event->modifiers() & Qt::ShiftModifier);
    if (!step) {
        // An ignored key event goes on to the parent widget, so other keys keep their meaning
        // there.
        event->ignore();
        return std::nullopt;
    }
    const QPoint at = m_keyboard.move(*step, middle); // chart pixels
    const QPoint shown = m_image->widgetPointOf(at);
    QCursor::setPos(m_image->mapToGlobal(shown)); // the mouse pointer shows where the keys are
    // No button is passed, so this reads out the new point at once without panning.
    move(Qt::NoButton, shown);
    return std::nullopt;
}
