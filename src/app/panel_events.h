#pragma once

#include "control/panel_drag.h"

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
    struct Handlers {
        std::function<void(QWidget *panel, QPoint pos)> press; // a dragged panel taken hold of
        std::function<void(QWidget *panel, const QMouseEvent &move)> move; // while it is held
        std::function<void()> click;
        std::function<void()> shapePress;
    };
    PanelMouse(const QList<QWidget *> &dragged, QWidget *clickPanel, QWidget *pressShape, Handlers handlers,
               QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_dragged;
    QWidget *m_clickPanel, *m_pressShape;
    Handlers m_handlers;
    PanelDrag m_drag;
    bool m_clickPressed = false;
};

// The entry panel by keyboard: Return in a one-line field saves, Escape cancels; in the comment
// Return is a new line and Ctrl+Return saves.
class EntryKeys : public QObject {
public:
    EntryKeys(QWidget *panel, QWidget *comment, const QList<const QWidget *> &oneLineFields, std::function<void()> save,
              std::function<void()> cancel, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_panel, *m_comment;
    QList<const QWidget *> m_oneLine;
    std::function<void()> m_save, m_cancel;
};
