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
    // The picture was drawn on inside the rectangle: shown again (and its night view made anew).
    void pictureChanged(const QRect &rect);
    // Shows the picture in night vision (a red view of it; the picture itself is untouched).
    void setNightVision(bool on, int brightnessPercent);
    bool nightVision() const { return m_night; }
    // What is on the screen: the night view in night vision, else the picture itself.
    const QImage *shownPicture() const { return m_night ? &m_nightPicture : m_picture; }

signals:
    void mousePressed(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void doubleClicked(QPoint pos);
    void contextMenuRequested(QPoint globalPos);
    void keyPressed(QKeyEvent *event);
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void remakeNightPicture();

    const QImage *m_picture = nullptr;
    bool m_night = false;
    int m_brightness = 100;
    QImage m_nightPicture;
};
