#pragma once

#include <QImage>
#include <QWidget>

// The chart image: paints the displayed chart unscaled at its top-left corner, only the exposed
// rectangle, and takes the picture's size. Its mouse events go out as signals.
class ChartImage : public QWidget {
    Q_OBJECT
public:
    explicit ChartImage(QWidget *parent = nullptr);

    // The picture is not copied: drawing on it must not make a second copy of shared pixels.
    void setPicture(const QImage *picture);

signals:
    void mousePressed(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void doubleClicked();
    void contextMenuRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    const QImage *m_picture = nullptr;
};
