/*
 * Maps day colours to shades of red through a 256-entry table indexed by qGray luminance. Palette
 * goes through Colour and Rgb for each role, while Convert reads the table directly for a
 * rectangle of pixels, reversing it for dark pages.
 */
#include "chart/night_vision.h"

#include <array>

namespace NightVision {

namespace {

// Red levels for each luminance at one brightness, made once per brightness.
const std::array<QRgb, 256> &levels(int brightnessPercent)
{
    // Each thread has its own table, so no lock is needed. The returned reference shows other
    // values once the same thread asks for another brightness.
    static thread_local int made = -1;
    static thread_local std::array<QRgb, 256> table;
    if (made != brightnessPercent) {
        made = brightnessPercent;
        // At 45 percent, luminance 55 gives 200 * 45 / 100 = 90 and white gives 0. Brightness must
        // stay within 0 to 100 for the level to fit a byte.
        for (int lum = 0; lum < 256; ++lum)
            table[size_t(lum)] = qRgb((255 - lum) * brightnessPercent / 100, 0, 0);
    }
    return table;
}

} // namespace

QRgb Rgb(QRgb day, int brightnessPercent)
{
    // Table entries are opaque, so their alpha is masked out and the day colour's put in.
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

void Convert(const QImage &day, QImage &night, const QRect &rect, int brightnessPercent, Page page)
{
    const QRect area = rect & day.rect() & night.rect();
    if (area.isEmpty())
        return;
    std::array<QRgb, 256> darkTable;
    // Luminance 200 takes entry 55, which is 90 at 45 percent: bright stays bright.
    if (page == Page::Dark)
        for (int lum = 0; lum < 256; ++lum)
            darkTable[size_t(lum)] = levels(brightnessPercent)[size_t(255 - lum)];
    const std::array<QRgb, 256> &table = page == Page::Dark ? darkTable : levels(brightnessPercent);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Both images must hold 32-bit pixels, as the rows are read and written as QRgb.
        const auto *from = reinterpret_cast<const QRgb *>(day.constScanLine(y)) + area.left();
        auto *to = reinterpret_cast<QRgb *>(night.scanLine(y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            to[x] = table[size_t(qGray(from[x]))];
    }
}

} // namespace NightVision
