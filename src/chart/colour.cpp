/*
 * Turns colour names into TColor values. TrailColour puts "cl" before a stored text and hands it
 * to ColourFromName, which searches the fixed colours first and then the interface colours,
 * comparing with sameName. Fixed values are constants, while interface entries name a palette
 * group and role that are resolved at each call, so a changed application palette shows at the
 * next lookup.
 */
#include "chart/colour.h"

#include "common/errors.h"
#include "regional/text_forms.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

struct FixedColour {
    const char *name;
    TColor value;
};

// Blue is in the high byte: 0x000080 for clMaroon is red 128, and 0x800000 for clNavy is blue 128.
constexpr FixedColour FixedColours[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080},
};

struct InterfaceColour {
    const char *name;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

const InterfaceColour InterfaceColours[] = {
    {"clScrollBar", QPalette::Active, QPalette::Button},
    {"clBackground", QPalette::Active, QPalette::Window},
    {"clActiveCaption", QPalette::Active, QPalette::Highlight},
    {"clInactiveCaption", QPalette::Inactive, QPalette::Highlight},
    {"clMenu", QPalette::Active, QPalette::Window},
    {"clWindow", QPalette::Active, QPalette::Base},
    {"clWindowFrame", QPalette::Active, QPalette::Shadow},
    {"clMenuText", QPalette::Active, QPalette::WindowText},
    {"clWindowText", QPalette::Active, QPalette::Text},
    {"clCaptionText", QPalette::Active, QPalette::HighlightedText},
    {"clActiveBorder", QPalette::Active, QPalette::Window},
    {"clInactiveBorder", QPalette::Inactive, QPalette::Window},
    {"clAppWorkSpace", QPalette::Active, QPalette::Dark},
    {"clHighlight", QPalette::Active, QPalette::Highlight},
    {"clHighlightText", QPalette::Active, QPalette::HighlightedText},
    {"clBtnFace", QPalette::Active, QPalette::Button},
    {"clBtnShadow", QPalette::Active, QPalette::Dark},
    {"clGrayText", QPalette::Disabled, QPalette::Text},
    {"clBtnText", QPalette::Active, QPalette::ButtonText},
    {"clInactiveCaptionText", QPalette::Inactive, QPalette::HighlightedText},
    {"clBtnHighlight", QPalette::Active, QPalette::Light},
    {"cl3DDkShadow", QPalette::Active, QPalette::Shadow},
    {"cl3DLight", QPalette::Active, QPalette::Midlight},
    {"clInfoText", QPalette::Active, QPalette::ToolTipText},
    {"clInfoBk", QPalette::Active, QPalette::ToolTipBase},
    {"clHotLight", QPalette::Active, QPalette::Link},
    {"clMenuHighlight", QPalette::Active, QPalette::Highlight},
    {"clMenuBar", QPalette::Active, QPalette::Window},
};

// Compares ignoring the case of the letters A to Z only.
bool sameName(const QString &a, const char *b)
{
    const QLatin1StringView name(b);
    // The loop uses one index for both texts, so their lengths must be equal before it starts.
    if (a.size() != name.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = char16_t(name[i].unicode());
        // Adding 32 takes 'A' (65) to 'a' (97). Other letters must match exactly, whatever the
        // locale.
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::optional<TColor> ColourFromName(const QString &name)
{
    for (const FixedColour &c : FixedColours)
        if (sameName(name, c.name))
            return c.value;
    for (const InterfaceColour &c : InterfaceColours)
        if (sameName(name, c.name))
            return FromRgb(QGuiApplication::palette().color(c.group, c.role).rgb());
    return std::nullopt;
}

TColor TrailColour(const QString &colourText)
{
    // Tested before trimming and with case: "orange" or " Orange" goes on to the tables, which
    // have no such name, and throws. The value is red 255, green 128, blue 0.
    if (colourText == QLatin1String("Orange"))
        return 0x0080FF;
    // "Red" becomes "clRed"; an empty text becomes "cl", which is in neither table and throws.
    const QString name = QStringLiteral("cl") + Trim(colourText);
    const std::optional<TColor> colour = ColourFromName(name);
    if (!colour)
        throw VellumError(QStringLiteral("'%1' is not a valid integer value").arg(name));
    // The test is on the value, not the name, so an interface colour that the palette makes pure
    // white turns black too.
    return *colour == clWhite ? clBlack : *colour;
}
