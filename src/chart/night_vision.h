#pragma once

#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>

// Night vision: everything shown as dim red on black, to keep the observer's dark adaptation.
// A colour's luminance, inverted, becomes the red channel at the chosen brightness: white paper
// turns black, black stars and text turn red.
namespace NightVision {

// The brightness steps, in percent of full red; the default is the second.
constexpr int Steps[] = {25, 45, 70, 100};
constexpr int DefaultBrightness = 45;

QRgb Rgb(QRgb day, int brightnessPercent);
QColor Colour(const QColor &day, int brightnessPercent);
// Every role of every group of the palette, mapped.
QPalette Palette(const QPalette &day, int brightnessPercent);
// What a picture is drawn on: a chart's light paper (its luminance inverted), or a photograph's
// dark sky (its luminance kept: the sky stays black, the stars turn red).
enum class Page { Light, Dark };
// The night view of a rectangle of the day picture, written into the same place of night.
void Convert(const QImage &day, QImage &night, const QRect &rect, int brightnessPercent, Page page = Page::Light);

} // namespace NightVision
