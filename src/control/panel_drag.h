#pragma once

#include <QPoint>

#include <optional>

// Dragging the window's panels by their own surface. A press on a panel's surface (not on one of
// its controls) takes hold of it, and so does a further button pressed while it holds the mouse;
// a press on a control lets go. Releasing every button lets go.
class PanelDrag {
public:
    // True when the press is the panel's: it holds the mouse now.
    bool press(const void *panel, Qt::MouseButtons buttons, Qt::MouseButton button, bool onControl);
    bool holds(const void *panel) const { return m_held && m_held == panel; }
    void release(Qt::MouseButtons buttons);

    // Where a panel at `topLeft` goes when the pointer, pressed at `anchor`, moves to `pos`
    // (panel coordinates): exactly the left button alone, without Shift, Ctrl or Alt, drags;
    // anything else leaves it where it is.
    static std::optional<QPoint> step(QPoint topLeft, QPoint anchor, QPoint pos, Qt::MouseButtons buttons,
                                      Qt::KeyboardModifiers modifiers);

private:
    const void *m_held = nullptr;
};
