#pragma once

#include <QGraphicsEffect>
#include <QObject>
#include <functional>
#include <optional>

class QWidget;

// Night vision for every window of the program. Each window keeps its day look and is shown
// through a conversion to dim red (NightVision::Rgb): its controls through a graphics effect,
// its own background and its popups (menus, tool tips) by their palette. Turning it off removes
// the effects and gives back the palettes as they were, so the day look returns exactly.
//
// A widget whose "nightView" property is "own" draws its night view itself (a chart, or a
// NightAware widget told the look); one whose property is "through" is not converted as a whole.
// The children of both are dressed as any.

// The conversion of what a widget draws.
class NightEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit NightEffect(int brightnessPercent, QObject *parent = nullptr);
    void setBrightness(int brightnessPercent);
    int brightness() const { return m_brightness; }

protected:
    void draw(QPainter *painter) override;

private:
    int m_brightness;
};

// A window or an "own" widget that draws its own night view.
class NightAware {
public:
    virtual ~NightAware() = default;
    virtual void setNightVision(std::optional<int> brightnessPercent) = 0;
};

class NightLook : public QObject {
    Q_OBJECT
public:
    // Follows every window the application shows; `toggle` runs when Ctrl+Shift+N is pressed
    // where no shortcut takes it (in `home`, the menu's shortcut does it while it is active).
    NightLook(QWidget *home, std::function<void()> toggle);
    ~NightLook() override;

    // Dresses every window anew.
    void set(bool on, int brightnessPercent);
    bool on() const { return m_on; }
    int brightness() const { return m_brightness; }
    // Dresses one window (and what it holds) for the current look.
    void dress(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dressChildren(QWidget *parent);
    void pinDayPalette(QWidget *w);
    void showThroughNight(QWidget *w);

    std::function<void()> m_toggle;
    bool m_on = false;
    int m_brightness = 45;
};
