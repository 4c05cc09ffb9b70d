#pragma once

#include <QColor>
#include <QRgb>
#include <QString>
#include <optional>

// A colour as 0x00BBGGRR: red in the low byte.
using TColor = quint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;

constexpr QRgb ToRgb(TColor c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr TColor FromRgb(QRgb rgb)
{
    return TColor(qRed(rgb)) | (TColor(qGreen(rgb)) << 8) | (TColor(qBlue(rgb)) << 16);
}

// The colour-name table ("clRed", "clBtnFace", ...), looked up ignoring the case of A to Z.
// Interface colours come from the application palette.
std::optional<TColor> ColourFromName(const QString &name);

// The pen colour of a stored colour text: "Orange" exactly, else "cl" + the trimmed text from
// the table, white drawn black. Throws "'%s' is not a valid integer value" for unknown names.
TColor TrailColour(const QString &colourText);
