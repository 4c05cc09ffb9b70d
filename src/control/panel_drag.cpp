/*
 * Tracks which panel holds the mouse and works out where a drag puts it.
 */
#include "control/panel_drag.h"

bool PanelDrag::press(const void *panel, Qt::MouseButtons buttons, Qt::MouseButton button, bool onControl)
{
    // Taking away the button just pressed leaves those already down, so a second button keeps the
    // hold even over a control.
    const bool holding = m_held == panel && (buttons & ~button);
    m_held = holding || !onControl ? panel : nullptr;
    return m_held != nullptr;
}

void PanelDrag::release(Qt::MouseButtons buttons)
{
    if (buttons == Qt::NoButton)
        m_held = nullptr;
}

std::optional<QPoint> PanelDrag::step(QPoint topLeft, QPoint anchor, QPoint pos, Qt::MouseButtons buttons,
                                      Qt::KeyboardModifiers modifiers)
{
    const Qt::MouseButtons three = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
    if ((buttons & three) != Qt::LeftButton || (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return std::nullopt;
    // With the panel at (100, 50), pressed at (10, 5) and the pointer now at (13, 9), it goes to
    // (103, 54).
    return topLeft + pos - anchor;
}
