#pragma once

#include <QPoint>

#include <optional>

// The chart point the arrow keys move and Space marks. It follows the mouse while the pointer
// is over the chart; once the pointer has left, the keys start from the middle of the view.
class KeyboardPointer {
public:
    // The pointer is over the chart at that point, or has left the chart view.
    void follow(QPoint onChart) { m_point = onChart; }
    void leave() { m_point.reset(); }

    // An arrow key moves the point by one pixel, by ten with Shift; other keys give none.
    static std::optional<QPoint> step(int key, bool shift);
    // Moves the point by a step; viewMiddle is where it starts when the pointer is not over
    // the chart. Returns the new point.
    QPoint move(QPoint step, QPoint viewMiddle);
    // The point Space marks: where the keys or the mouse left it, else the middle of the view.
    QPoint point(QPoint viewMiddle) const { return m_point.value_or(viewMiddle); }

private:
    std::optional<QPoint> m_point;
};
