#include "app/panel_events.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

PanelMouse::PanelMouse(const QList<QWidget *> &dragged, QWidget *clickPanel, QWidget *pressShape, Handlers handlers,
                       QObject *parent)
    : QObject(parent), m_dragged(dragged), m_clickPanel(clickPanel), m_pressShape(pressShape),
      m_handlers(std::move(handlers))
{
    // Events come only from the panels' own surfaces: their labels swallow the mouse.
    QList<QWidget *> panels = m_dragged;
    panels.append(m_clickPanel);
    for (QWidget *panel : panels) {
        panel->installEventFilter(this);
        for (QLabel *label : panel->findChildren<QLabel *>())
            label->installEventFilter(this);
    }
    m_pressShape->installEventFilter(this);
}

bool PanelMouse::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto *me = static_cast<QMouseEvent *>(event);
    const QPoint pos = me->position().toPoint();

    if (auto *panel = qobject_cast<QWidget *>(watched); panel && m_dragged.contains(panel)) {
        // Qt passes on what a control ignores; only a press on the panel's own surface takes
        // hold, and only the moves of that press are drag steps.
        if (press) {
            if (m_drag.press(panel, me->buttons(), me->button(), panel->childAt(pos) != nullptr))
                m_handlers.press(panel, pos);
        } else if (type == QEvent::MouseMove) {
            if (m_drag.holds(panel))
                m_handlers.move(panel, *me);
        } else {
            m_drag.release(me->buttons());
        }
        return true;
    }
    if (watched == m_clickPanel) {
        if (press && me->button() == Qt::LeftButton) {
            m_clickPressed = true;
        } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
            if (m_clickPressed && m_clickPanel->rect().contains(pos))
                m_handlers.click();
            m_clickPressed = false;
        }
        return true;
    }
    if (watched == m_pressShape) {
        if (press)
            m_handlers.shapePress();
        return true;
    }
    return true; // a label of a panel
}

EntryKeys::EntryKeys(QWidget *panel, QWidget *comment, const QList<const QWidget *> &oneLineFields,
                     std::function<void()> save, std::function<void()> cancel, QObject *parent)
    : QObject(parent), m_panel(panel), m_comment(comment), m_oneLine(oneLineFields), m_save(std::move(save)),
      m_cancel(std::move(cancel))
{
    m_panel->installEventFilter(this);
    m_comment->installEventFilter(this);
}

bool EntryKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_panel && watched != m_comment))
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_comment) {
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            m_save();
            return true;
        }
        return false;
    }
    // What the panel's controls leave unhandled reaches the panel: the focused control is
    // where the key was pressed.
    if (key->key() == Qt::Key_Escape) {
        m_cancel();
        return true;
    }
    if (enter && m_oneLine.contains(QApplication::focusWidget())) {
        m_save();
        return true;
    }
    return false;
}
