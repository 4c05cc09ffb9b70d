/*
 * Turns arrow keys into steps and adds them to a remembered point, with no limit at the chart's
 * edges.
 */
#include "control/keyboard_pointer.h"

#include <Qt>

std::optional<QPoint> KeyboardPointer::step(int key, bool shift)
{
    const int by = shift ? 10 : 1;
    switch (key) {
    case Qt::Key_Left: return QPoint(-by, 0);
    case Qt::Key_Right: return QPoint(by, 0);
    case Qt::Key_Up: return QPoint(0, -by);
    case Qt::Key_Down: return QPoint(0, by);
    default: return std::nullopt;
    }
}

QPoint KeyboardPointer::move(QPoint step, QPoint viewMiddle)
{
    // Stores the result, so viewMiddle counts only for the first step.
    m_point = point(viewMiddle) + step;
    return *m_point;
}
