#pragma once

#include "control/chart_state.h"
#include "control/keyboard_pointer.h"

#include <QPoint>

#include <functional>
#include <memory>

#include <optional>

class ChartImage;
class QKeyEvent;
class QWidget;
class SkyPanel;

// The chart view: the chart image in its scroll box and the chart it shows, panning with the
// left button, the Sky panel's read-out of the sky under the pointer, and the point the arrow
// keys move.
class ChartViewport {
public:
    ChartViewport(ChartImage *image, QWidget *scrollBox, QWidget *scrollClient, SkyPanel *sky)
        : m_image(image), m_scrollBox(scrollBox), m_client(scrollClient), m_sky(sky)
    {
    }

    // Shows the chart file (the image at 0, 0 first), sets the pan limits and centres it. A
    // chart that cannot be read raises VellumError; the projection's problem is returned.
    QString load(const QString &chartPath);
    // Shows a photograph in place of the chart (see ChartState::showPhotograph), centred.
    void showPhotograph(const QImage &pixels, const QString &path, std::shared_ptr<const ChartProjection> projection);
    // The photograph shown was solved (see ChartState::addPhotographSolution): shown again where
    // it is, at its zoom.
    void addPhotographSolution(std::shared_ptr<const ChartProjection> projection,
                               const std::function<void(QImage &)> &drawOver);
    // Moves the image so that its chart pixel (x, y) lies at the middle of the view.
    void centreAt(int x, int y);
    // Zooms to a factor (clamped to 25 % to 400 %), keeping the chart point under `viewPoint` (in
    // the view's coordinates; none: the view's middle) where it is. Returns the factor set.
    double zoomTo(double factor, std::optional<QPoint> viewPoint = std::nullopt);
    // One step in (positive) or out along 25, 33, 50, 67, 100, 150, 200, 300, 400 %.
    double zoomBy(int steps, std::optional<QPoint> viewPoint = std::nullopt);
    double zoom() const;
    // The largest step (at most 100 %) at which the whole picture fits the view, set.
    double zoomToFit();
    // The view changed its size: new pan limits, the image kept within them.
    void viewResized();
    void centre();
    // Shows the clean chart again.
    void showClean();
    // Shows what was drawn on the chart.
    void drawn();

    // Presses and moves in the image's own coordinates (screen pixels).
    void press(QPoint pos) { m_panAnchor = pos; }
    // A pointer move: one pan step while the left button is down, and the read-out of the chart
    // pixel under it.
    void move(Qt::MouseButtons buttons, QPoint pos);
    void pointerLeft() { m_keyboard.leave(); }
    // An arrow key moves the keyboard's point (and the pointer with it); Space gives the point
    // to mark. Other keys are ignored.
    std::optional<QPoint> key(QKeyEvent *event);

    ChartState &chart() { return m_chart; }
    const ChartState &chart() const { return m_chart; }
    QPoint panAnchor() const { return m_panAnchor; }
    int minImageLeft() const { return m_minImageLeft; }
    int minImageTop() const { return m_minImageTop; }

private:
    // The chart state shows a new picture: the image takes it, with new pan limits, centred.
    void pictureReplaced();

    ChartImage *m_image;
    QWidget *m_scrollBox, *m_client;
    SkyPanel *m_sky;
    ChartState m_chart;
    KeyboardPointer m_keyboard;
    int m_minImageLeft = 0, m_minImageTop = 0;
    QPoint m_panAnchor;
    QPoint m_readOutPixel{-1, -1}; // the chart pixel the Sky panel's read-out shows
};
