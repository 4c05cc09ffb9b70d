#include "app/night_look.h"

#include "chart/night_vision.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

const char *const DayPalette = "nightLookDayPalette";
const char *const OwnPalette = "nightLookOwnPalette";

QString nightView(const QWidget *w) { return w->property("nightView").toString(); }

// The palette a window shows by day, also when it takes its parent's, now a night one.
QPalette dayPaletteOf(const QWidget *window)
{
    if (window->testAttribute(Qt::WA_SetPalette))
        return window->palette();
    if (window->testAttribute(Qt::WA_WindowPropagation) && window->parentWidget()) {
        const QWidget *from = window->parentWidget()->window();
        if (const QVariant day = from->property(DayPalette); day.isValid())
            return day.value<QPalette>();
        return dayPaletteOf(from);
    }
    return window->palette();
}

bool isNightKey(const QKeyEvent *key)
{
    return key->key() == Qt::Key_N
           && (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
                  == (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

NightEffect::NightEffect(int brightnessPercent, QObject *parent) : QGraphicsEffect(parent), m_brightness(brightnessPercent) {}

void NightEffect::setBrightness(int brightnessPercent)
{
    if (m_brightness == brightnessPercent)
        return;
    m_brightness = brightnessPercent;
    update();
}

void NightEffect::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap day = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (day.isNull())
        return;
    QImage night = day.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // On premultiplied pixels the mapping is linear: red = (alpha - grey) at the step's share,
    // which is NightVision::Rgb for an opaque pixel and keeps the alpha of the others.
    std::array<quint8, 256> share;
    for (int v = 0; v < 256; ++v)
        share[size_t(v)] = quint8(v * m_brightness / 100);
    for (int y = 0; y < night.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(night.scanLine(y));
        for (int x = 0; x < night.width(); ++x) {
            const QRgb c = line[x];
            const int alpha = qAlpha(c);
            const int lit = std::max(0, alpha - qGray(c));
            line[x] = (QRgb(alpha) << 24) | (QRgb(share[size_t(lit)]) << 16);
        }
    }
    night.setDevicePixelRatio(day.devicePixelRatio());
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, night);
    painter->setWorldTransform(restore);
}

NightLook::NightLook(QWidget *home, std::function<void()> toggle)
    : QObject(home), m_toggle(std::move(toggle))
{
    qApp->installEventFilter(this);
}

NightLook::~NightLook() { qApp->removeEventFilter(this); }

void NightLook::set(bool on, int brightnessPercent)
{
    m_on = on;
    m_brightness = brightnessPercent;
    for (QWidget *w : QApplication::topLevelWidgets())
        dress(w);
}

void NightLook::dress(QWidget *window)
{
    // The children first: a converted child keeps the day palette it has before its window's
    // palette turns.
    if (m_on)
        dressChildren(window);
    // The window's own background (and a popup's whole look) by its palette.
    QVariant day = window->property(DayPalette);
    if (m_on && !day.isValid()) {
        window->setProperty(OwnPalette, window->testAttribute(Qt::WA_SetPalette));
        window->setProperty(DayPalette, dayPaletteOf(window));
        day = window->property(DayPalette);
    }
    if (day.isValid()) {
        if (m_on) {
            window->setPalette(NightVision::Palette(day.value<QPalette>(), m_brightness));
        } else {
            const bool own = window->property(OwnPalette).toBool();
            window->setPalette(own ? day.value<QPalette>() : QPalette());
            if (!own)
                window->setAttribute(Qt::WA_SetPalette, false);
            window->setProperty(DayPalette, QVariant());
            window->setProperty(OwnPalette, QVariant());
        }
    }
    if (!m_on)
        dressChildren(window);
    if (auto *aware = dynamic_cast<NightAware *>(window))
        aware->setNightVision(m_on ? std::optional<int>(m_brightness) : std::nullopt);
}

void NightLook::dressChildren(QWidget *parent)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        const QString view = nightView(w);
        if (view == QLatin1String("own")) {
            // Its children first: they keep the day palette it has before it turns.
            if (m_on)
                dressChildren(w);
            if (auto *aware = dynamic_cast<NightAware *>(w))
                aware->setNightVision(m_on ? std::optional<int>(m_brightness) : std::nullopt);
            if (!m_on)
                dressChildren(w);
            continue;
        }
        if (view == QLatin1String("through")) {
            dressChildren(w);
            continue;
        }
        showThroughNight(w);
    }
}

// Keeps the day palette in a converted child while its window shows the night one.
void NightLook::pinDayPalette(QWidget *w)
{
    if (m_on) {
        if (!w->property(OwnPalette).isValid()) {
            w->setProperty(OwnPalette, w->testAttribute(Qt::WA_SetPalette));
            QPalette day = w->palette();
            if (const QWidget *window = w->window(); window->property(DayPalette).isValid() && !w->testAttribute(Qt::WA_SetPalette))
                day = window->property(DayPalette).value<QPalette>();
            day.setResolveMask(~QPalette::ResolveMask(0));
            w->setPalette(day);
        }
    } else if (w->property(OwnPalette).isValid()) {
        const bool own = w->property(OwnPalette).toBool();
        if (!own) {
            w->setPalette(QPalette());
            w->setAttribute(Qt::WA_SetPalette, false);
        }
        w->setProperty(OwnPalette, QVariant());
    }
}

namespace {

// A widget and all it holds drawn anew. A shown widget whose conversion is set or dropped marks only
// itself: the opaque widgets it holds (a text box, the calendar's days) stay on screen as they were.
void redrawWhole(QWidget *w)
{
    w->update();
    for (QWidget *child : w->findChildren<QWidget *>())
        if (!child->isWindow())
            child->update();
}

} // namespace

void NightLook::showThroughNight(QWidget *w)
{
    auto *effect = qobject_cast<NightEffect *>(w->graphicsEffect());
    pinDayPalette(w);
    if (!m_on) {
        if (effect) {
            w->setGraphicsEffect(nullptr);
            redrawWhole(w);
        }
        return;
    }
    if (effect) {
        if (effect->brightness() != m_brightness) {
            effect->setBrightness(m_brightness);
            redrawWhole(w);
        }
    } else if (!w->graphicsEffect()) {
        w->setGraphicsEffect(new NightEffect(m_brightness));
        redrawWhole(w);
    }
}

bool NightLook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && (m_on || w->property(DayPalette).isValid()))
            dress(w);
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType() && m_toggle) {
        // A key press comes only where no shortcut took it: in another window than the one with
        // the menu's shortcut, or in that one while it is not the active window.
        if (isNightKey(static_cast<QKeyEvent *>(event))) {
            m_toggle();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
