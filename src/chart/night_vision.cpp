#include "chart/night_vision.h"

#include <QRegularExpression>

#include <array>

namespace NightVision {

namespace {

// Red levels for each luminance at one brightness, made once per brightness.
const std::array<QRgb, 256> &levels(int brightnessPercent)
{
    static thread_local int made = -1;
    static thread_local std::array<QRgb, 256> table;
    if (made != brightnessPercent) {
        made = brightnessPercent;
        for (int lum = 0; lum < 256; ++lum)
            table[size_t(lum)] = qRgb((255 - lum) * brightnessPercent / 100, 0, 0);
    }
    return table;
}

} // namespace

QRgb Rgb(QRgb day, int brightnessPercent)
{
    return (levels(brightnessPercent)[size_t(qGray(day))] & 0x00FFFFFFu) | (day & 0xFF000000u);
}

QColor Colour(const QColor &day, int brightnessPercent)
{
    QColor night = QColor::fromRgb(Rgb(day.rgb(), brightnessPercent));
    night.setAlpha(day.alpha());
    return night;
}

QPalette Palette(const QPalette &day, int brightnessPercent)
{
    QPalette night = day;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            night.setColor(group, role, Colour(day.color(group, role), brightnessPercent));
        }
    }
    return night;
}

QString StyleSheet(const QString &day, int brightnessPercent)
{
    static const QRegularExpression hex(QStringLiteral("#([0-9a-fA-F]{6})\\b"));
    QString night;
    qsizetype at = 0;
    for (auto it = hex.globalMatch(day); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        night += QStringView(day).mid(at, m.capturedStart() - at);
        night += Colour(QColor(m.captured(0)), brightnessPercent).name();
        at = m.capturedEnd();
    }
    night += QStringView(day).mid(at);
    return night;
}

void Convert(const QImage &day, QImage &night, const QRect &rect, int brightnessPercent)
{
    const QRect area = rect & day.rect() & night.rect();
    if (area.isEmpty())
        return;
    const std::array<QRgb, 256> &table = levels(brightnessPercent);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(day.constScanLine(y)) + area.left();
        auto *to = reinterpret_cast<QRgb *>(night.scanLine(y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            to[x] = table[size_t(qGray(from[x]))];
    }
}

} // namespace NightVision

namespace NightVision {

QString WindowStyleSheet(int brightnessPercent)
{
    const QString text = Colour(Qt::black, brightnessPercent).name();
    const QString line = QColor::fromRgb(qRgb(qRed(Rgb(qRgb(0, 0, 0), brightnessPercent)) / 2, 0, 0)).name();
    const QString face = QColor::fromRgb(qRgb(qRed(Rgb(qRgb(0, 0, 0), brightnessPercent)) / 6, 0, 0)).name();
    return QStringLiteral(
               "QWidget { color: %1; background-color: #000000; selection-color: #000000;"
               " selection-background-color: %2; alternate-background-color: #000000; }"
               " QLineEdit, QPlainTextEdit, QAbstractScrollArea, QComboBox, QAbstractSpinBox {"
               " border: 1px solid %2; background-color: #000000; color: %1; }"
               " QComboBox::drop-down { border-left: 1px solid %2; width: 14px; }"
               " QComboBox::down-arrow { width: 0; height: 0; border-left: 4px solid #000000;"
               " border-right: 4px solid #000000; border-top: 5px solid %1; }"
               " QPushButton, QToolButton { border: 1px solid %2; background-color: %3; color: %1; padding: 2px; }"
               " QPushButton:pressed, QToolButton:pressed { background-color: %2; color: #000000; }"
               " QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid %2; background-color: #000000; }"
               " QCheckBox::indicator:checked { background-color: %1; }"
               " QScrollBar { background-color: #000000; border: 1px solid %3; }"
               " QScrollBar::handle { background-color: %3; border: 1px solid %2; }"
               " QScrollBar::add-line, QScrollBar::sub-line { background-color: %3; border: 1px solid %2; }"
               " QMenu { border: 1px solid %2; }"
               " QMenu::item:selected { background-color: %2; color: #000000; }"
               " QStatusBar QLabel { border: 1px solid %3; }"
               " QAbstractItemView { background-color: #000000; color: %1; }")
        .arg(text, line, face);
}

} // namespace NightVision
