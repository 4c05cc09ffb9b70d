#include "app/panel_events.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

PanelMouse::PanelMouse(QWidget *clickPanel, std::function<void()> click, QWidget *pressShape,
                       std::function<void()> shapePress, QObject *parent)
    : QObject(parent), m_clickPanel(clickPanel), m_pressShape(pressShape), m_click(std::move(click)),
      m_shapePress(std::move(shapePress))
{
    watch(m_clickPanel);
    m_pressShape->installEventFilter(this);
}

void PanelMouse::drag(QWidget *panel, DragHandlers handlers)
{
    if (!handlers.press) {
        handlers.press = [this](QPoint pos) { m_ownAnchor = pos; };
        handlers.move = [this, panel](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos) {
            if (const std::optional<QPoint> to = PanelDrag::step(panel->pos(), m_ownAnchor, pos, buttons, modifiers))
                panel->move(*to);
        };
    }
    m_dragged.insert(panel, std::move(handlers));
    watch(panel);
}

void PanelMouse::watch(QWidget *panel)
{
    // Events come only from the panel's own surface: its labels swallow the mouse.
    panel->installEventFilter(this);
    for (QLabel *label : panel->findChildren<QLabel *>())
        label->installEventFilter(this);
}

bool PanelMouse::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto *me = static_cast<QMouseEvent *>(event);
    const QPoint pos = me->position().toPoint();

    if (const auto dragged = m_dragged.constFind(qobject_cast<QWidget *>(watched)); dragged != m_dragged.constEnd()) {
        // Qt passes on what a control ignores; only a press on the panel's own surface takes
        // hold, and only the moves of that press are drag steps.
        QWidget *panel = dragged.key();
        if (press) {
            if (m_drag.press(panel, me->buttons(), me->button(), panel->childAt(pos) != nullptr))
                dragged->press(pos);
        } else if (type == QEvent::MouseMove) {
            if (m_drag.holds(panel))
                dragged->move(me->buttons(), me->modifiers(), pos);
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
                m_click();
            m_clickPressed = false;
        }
        return true;
    }
    if (watched == m_pressShape) {
        if (press)
            m_shapePress();
        return true;
    }
    return true; // a label of a panel
}

EntryKeys::EntryKeys(QWidget *panel, QWidget *comment, const QList<QWidget *> &oneLineFields,
                     std::function<void()> save, std::function<void()> cancel, QObject *parent)
    : QObject(parent), m_panel(panel), m_comment(comment), m_oneLine(oneLineFields), m_save(std::move(save)),
      m_cancel(std::move(cancel))
{
    m_panel->installEventFilter(this);
    m_comment->installEventFilter(this);
    // Return is taken in the field itself, before a shower name's completion takes it: one
    // Return accepts what was completed and saves.
    for (QWidget *field : m_oneLine)
        field->installEventFilter(this);
}

bool EntryKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched != m_panel && watched != m_comment) {
        if (enter && key->modifiers() == Qt::NoModifier && watched == QApplication::focusWidget()) {
            // A name completed in a list's box becomes the list's item, as the box's own Return does.
            auto *box = qobject_cast<QComboBox *>(watched);
            if (!box)
                box = qobject_cast<QComboBox *>(watched->parent());
            if (box && box->isEditable())
                if (const int item = box->findText(box->currentText(), Qt::MatchFixedString); item >= 0)
                    box->setCurrentIndex(item);
            m_save();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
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
