// Night vision as the X server shows it: what the screen holds, not what a widget renders when asked.
#include "app/night_fixture.h"
#include "app/photo_commands.h"
#include "app/sessions_dialog.h"
#include "chart/night_vision.h"
#include "support/photo_fixture.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// What the screen shows of the window now, its repaints done.
QImage onScreen(QWidget *window)
{
    QTest::qWait(250);
    QApplication::processEvents();
    return window->screen()->grabWindow(0).toImage().copy(window->frameGeometry());
}

void expectDark(QWidget *window, int step, const QString &what)
{
    const Peak p = peakOf(onScreen(window));
    const int cap = step * 255 / 100 + 3;
    const QString at = QStringLiteral(" at %1%, near %2,%3").arg(step).arg(p.where.x()).arg(p.where.y());
    EXPECT_LE(p.green, 8) << (what + at).toStdString();
    EXPECT_LE(p.blue, 8) << (what + at).toStdString();
    EXPECT_LE(p.red, cap) << (what + at).toStdString();
}

void pressNightKey(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                         ? QApplication::focusWidget()
                         : window;
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
}

// The Geminid night, shown on the screen and active.
std::unique_ptr<TForm1> nightOnScreen(const ProgramFolder &folder)
{
    auto form = nightWindow(folder);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::setActiveWindow(form.get());
    return form;
}

class NightOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "these tests need a real X server (ctest runs them under Xvfb)";
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override { QSettings().remove("nightVision"); }
};

} // namespace

// Panels open when the night begins (the entry panel shown for the first time, a search's report),
// and panels opened in it: the whole window dark at every step, the key pressed in a panel.
TEST_F(NightOnScreen, TheMainWindowWithItsPanelsIsDarkAtEveryStep)
{
    ProgramFolder folder(601, 401);
    auto form = nightOnScreen(folder);
    form->ui()->grp2->show();
    form->ui()->cbb_Query->setEditText("ShowAll");
    QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
    doubleClickChart(*form, QPoint(60, 70));
    doubleClickChart(*form, QPoint(260, 170));
    ASSERT_TRUE(form->ui()->grp1->isVisible());
    form->ui()->Memo1->setPlainText("bright, long");
    onScreen(form.get()); // painted by day first

    pressNightKey(form.get());
    ASSERT_TRUE(form->NightVisionOn());
    expectDark(form.get(), form->NightBrightness(), "the window after the key");
    for (const int step : NightVision::Steps) {
        form->findChild<QAction *>(QString("NightBrightness%1").arg(step))->trigger();
        form->ui()->Memo2->verticalScrollBar()->setValue(1);
        expectDark(form.get(), step, "the window");
    }
    // Panels opened at night, and a new search.
    triggerSkyCommand(*form, "SkyPanel1");
    triggerMenuCommand(*form, "Donate1");
    QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
    expectDark(form.get(), 100, "the window with panels opened at night");
}

// Night, day and night again inside a dialog and a plot: each shows its night look again whole.
TEST_F(NightOnScreen, ARoundTripInsideAWindowEndsInItsNightLook)
{
    ProgramFolder folder(601, 401);
    auto form = nightOnScreen(folder);
    triggerSkyCommand(*form, "NightVision1");
    ASSERT_TRUE(form->NightVisionOn());
    const int step = form->NightBrightness();

    auto roundTrip = [&](QWidget *w, const QString &what) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        expectDark(w, step, what + " at night");
        pressNightKey(w);
        ASSERT_FALSE(form->NightVisionOn());
        EXPECT_GT(peakOf(onScreen(w)).green, 100) << what.toStdString() << " by day";
        pressNightKey(w);
        ASSERT_TRUE(form->NightVisionOn());
        expectDark(w, step, what + " after the round trip");
    };
    EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *w) { roundTrip(w, "Observing Sessions"); }));
    triggerSkyCommand(*form, "MagnitudePlot1");
    QWidget *plot = form->findChild<QWidget *>("MagnitudePlot");
    ASSERT_NE(plot, nullptr);
    roundTrip(plot, "Magnitude Plot");
    delete plot;
}

// The plots at night as the screen shows them: a dark page with dim red ink, like every other
// window (a white page turned red would be a lamp at the eyepiece).
TEST_F(NightOnScreen, ThePlotsAreDarkPagesWithDimInk)
{
    ProgramFolder folder(601, 401);
    auto form = nightOnScreen(folder);
    triggerSkyCommand(*form, "NightVision1");
    ASSERT_TRUE(form->NightVisionOn());
    for (const int step : {25, 100}) {
        form->findChild<QAction *>(QString("NightBrightness%1").arg(step))->trigger();
        for (const auto &[command, name] : {std::pair{"MagnitudePlot1", "MagnitudePlot"}, std::pair{"ZhrProfile1", "ZhrProfilePlot"}}) {
            triggerSkyCommand(*form, command);
            QWidget *plot = form->findChild<QWidget *>(name);
            ASSERT_NE(plot, nullptr) << name;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(plot));
            const QImage image = onScreen(plot);
            const int cap = step * 255 / 100;
            qint64 sum = 0, atCap = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int red = qRed(image.pixel(x, y));
                    sum += red;
                    atCap += red >= cap - 3;
                }
            const double pixels = double(image.width()) * image.height();
            const QString what = QStringLiteral("%1 at %2%").arg(name).arg(step);
            EXPECT_LT(sum / pixels, cap * 0.12) << what.toStdString() << ": mean red " << sum / pixels;
            EXPECT_LT(atCap / pixels, 0.05) << what.toStdString() << ": " << 100 * atCap / pixels << " % at the cap";
            expectDark(plot, step, what);
            delete plot;
        }
    }
}

// A photograph of the night sky at night: its dark sky stays dark and its stars turn dim red (the
// chart's paper is inverted, a photograph's sky is not), opened at night with the entry panel open
// and after a round trip through day.
TEST_F(NightOnScreen, APhotographIsADarkSkyWithDimRedStars)
{
    ProgramFolder folder(601, 401);
    const QString photo = folder.file("night.png");
    ASSERT_TRUE((SyntheticPhoto{1200, 800, {80, 25}, 30, 20, false, 0}.write(photo)));
    auto form = nightOnScreen(folder);
    doubleClickChart(*form, QPoint(60, 70));
    doubleClickChart(*form, QPoint(260, 170));
    ASSERT_TRUE(form->ui()->grp1->isVisible());
    triggerSkyCommand(*form, "NightVision1");
    ASSERT_TRUE(form->NightVisionOn());
    form->Photographs().show(photo);
    auto measure = [&](const QString &what) {
        const int step = form->NightBrightness(), cap = step * 255 / 100;
        QWidget *view = form->ui()->ScrollBox1;
        const QImage image = onScreen(form.get()).copy(QRect(view->mapTo(form.get(), QPoint(0, 0)), view->size()));
        qint64 sum = 0;
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                sum += qRed(image.pixel(x, y));
                brightest = std::max(brightest, qRed(image.pixel(x, y)));
            }
        const double mean = double(sum) / (double(image.width()) * image.height());
        EXPECT_LT(mean, cap * 0.2) << what.toStdString() << ": mean red " << mean;
        EXPECT_GT(brightest, cap / 2) << what.toStdString() << ": the stars are seen";
        expectDark(form.get(), step, what);
    };
    measure("opened at night");
    pressNightKey(form.get());
    ASSERT_FALSE(form->NightVisionOn());
    pressNightKey(form.get());
    ASSERT_TRUE(form->NightVisionOn());
    form->findChild<QAction *>("NightBrightness100")->trigger();
    measure("after a round trip, at 100 %");
    form->zoomChart(+2, std::nullopt);
    measure("zoomed in");
}
