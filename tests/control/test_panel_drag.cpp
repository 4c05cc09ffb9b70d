#include "chart/night_vision.h"
#include "control/night_vision_choice.h"
#include "control/panel_drag.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(PanelDrag, OnlyTheLeftButtonAloneWithoutShiftCtrlOrAltDrags)
{
    const QPoint topLeft(100, 50), anchor(10, 10), pos(25, 4);
    const struct {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool drags;
    } cases[] = {
        {Qt::LeftButton, Qt::NoModifier, true},
        {Qt::LeftButton, Qt::KeypadModifier, true}, // not one of the three
        {Qt::LeftButton | Qt::BackButton, Qt::NoModifier, true},
        {Qt::NoButton, Qt::NoModifier, false},
        {Qt::RightButton, Qt::NoModifier, false},
        {Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
        {Qt::LeftButton | Qt::MiddleButton, Qt::NoModifier, false},
        {Qt::LeftButton, Qt::ShiftModifier, false},
        {Qt::LeftButton, Qt::ControlModifier, false},
        {Qt::LeftButton, Qt::AltModifier, false},
    };
    for (const auto &c : cases) {
        const std::optional<QPoint> to = PanelDrag::step(topLeft, anchor, pos, c.buttons, c.modifiers);
        EXPECT_EQ(to.has_value(), c.drags) << int(c.buttons) << " " << int(c.modifiers);
        if (to) {
            EXPECT_EQ(*to, QPoint(115, 44));
        }
    }
}

TEST(PanelDrag, APressOnAControlLetsGoUnlessThePanelHoldsTheMouseAlready)
{
    int entry = 0, search = 0;
    PanelDrag drag;
    EXPECT_FALSE(drag.press(&entry, Qt::LeftButton, Qt::LeftButton, true)) << "on a control";
    EXPECT_FALSE(drag.holds(&entry));
    EXPECT_TRUE(drag.press(&entry, Qt::LeftButton, Qt::LeftButton, false)) << "on the surface";
    EXPECT_TRUE(drag.holds(&entry));
    EXPECT_FALSE(drag.holds(&search));
    // A second button while the first still holds the panel: the panel's own, even over a control.
    EXPECT_TRUE(drag.press(&entry, Qt::LeftButton | Qt::RightButton, Qt::RightButton, true));
    drag.release(Qt::LeftButton);
    EXPECT_TRUE(drag.holds(&entry)) << "one button still down";
    drag.release(Qt::NoButton);
    EXPECT_FALSE(drag.holds(&entry));
    // Holding another panel does not carry over.
    EXPECT_TRUE(drag.press(&entry, Qt::LeftButton, Qt::LeftButton, false));
    EXPECT_FALSE(drag.press(&search, Qt::LeftButton | Qt::RightButton, Qt::RightButton, true));
    EXPECT_FALSE(drag.holds(&entry));
}

TEST(NightVisionChoice, KeptBetweenRunsAndAnUnknownStepReadsAsTheDefault)
{
    QSettings().remove(QStringLiteral("nightVision"));
    NightVisionChoice fresh = NightVisionChoice::load();
    EXPECT_FALSE(fresh.on());
    EXPECT_EQ(fresh.brightness(), NightVision::DefaultBrightness);
    fresh.toggle();
    fresh.setBrightness(70);
    const NightVisionChoice next = NightVisionChoice::load();
    EXPECT_TRUE(next.on());
    EXPECT_EQ(next.brightness(), 70);
    QSettings().setValue(QStringLiteral("nightVision/brightness"), 33);
    EXPECT_EQ(NightVisionChoice::load().brightness(), NightVision::DefaultBrightness);
    QSettings().remove(QStringLiteral("nightVision"));
}

} // namespace
