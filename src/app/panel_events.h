#pragma once

#include "control/panel_drag.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWidget;

// The mouse on the window's panels. A press on a dragged panel's own surface (not on one of its
// controls) takes hold of it and its moves are drag steps until every button is up; the click
// panel is clicked by a left press and release inside it; the press shape reacts to any press.
// The panels' labels swallow the mouse: a press on one starts nothing.
class PanelMouse : public QObject {
public:
    PanelMouse(QWidget *clickPanel, std::function<void()> click, QWidget *pressShape, std::function<void()> shapePress,
               QObject *parent);

    // What a dragged panel's press (taking hold) and moves (while held) run; without them the
    // panel is dragged by an anchor of its own.
    struct DragHandlers {
        std::function<void(QPoint pos)> press;
        std::function<void(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)> move;
    };
    void drag(QWidget *panel, DragHandlers handlers = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *panel);

    QHash<QWidget *, DragHandlers> m_dragged;
    QWidget *m_clickPanel, *m_pressShape;
    std::function<void()> m_click, m_shapePress;
    PanelDrag m_drag;
    QPoint m_ownAnchor; // of a panel dragged without handlers
    bool m_clickPressed = false;
};

// The entry panel by keyboard: Return in a one-line field saves, Escape cancels; in the comment
// Return is a new line and Ctrl+Return saves.
class EntryKeys : public QObject {
public:
    EntryKeys(QWidget *panel, QWidget *comment, const QList<QWidget *> &oneLineFields, std::function<void()> save,
              std::function<void()> cancel, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_panel, *m_comment;
    QList<QWidget *> m_oneLine;
    std::function<void()> m_save, m_cancel;
};
