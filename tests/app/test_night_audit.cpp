/*
 * Grabs the main window, its menus, dialogs and plots as images and checks their brightest pixels
 * in night vision. One test goes through the brightness steps and then presses the night key
 * inside the windows; the other compares pictures taken before and after a night. Modal windows
 * block the command that opens them, so they are examined from a timer queued beforehand, while
 * menus and plots are grabbed directly. Both tests open the panels by day first, so that widgets
 * which already existed at the switch are covered too.
 */
#include "app/night_fixture.h"
#include "app/sky_panel.h"
#include "chart/night_vision.h"
#include "observations/sessions.h"
#include "support/test_support.h"

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// No light but dim red: green and blue at most 8, red at most the step's share of 255.
void expectDark(const QImage &image, int step, const QString &what)
{
    // A failed assertion leaves only this helper; the calling test goes on with its next window.
    ASSERT_FALSE(image.isNull()) << what.toStdString();
    const Peak p = peakOf(image);
    // Integer arithmetic with 3 levels of tolerance: step 25 gives 63 + 3 = 66. Step 100 gives
    // 258, above any channel value, so there only green and blue can fail.
    const int cap = step * 255 / 100 + 3;
    EXPECT_LE(p.green, 8) << what.toStdString() << " at " << step << "%, near " << p.where.x() << "," << p.where.y();
    EXPECT_LE(p.blue, 8) << what.toStdString() << " at " << step << "%, near " << p.where.x() << "," << p.where.y();
    EXPECT_LE(p.red, cap) << what.toStdString() << " at " << step << "%, near " << p.where.x() << "," << p.where.y();
}

// An image that passes expectDark has green of at most 8, so no picture can satisfy both checks.
bool showsDaylight(const QImage &image) { return peakOf(image).green > 100; }

// Opens what the window shows in a night: the search with its report, the Sky panel, the
// donation panel and a marked trail's entry panel (which takes the keyboard).
void openEveryPanel(TForm1 &form)
{
    form.ui()->grp2->show();
    form.ui()->cbb_Query->setEditText("ShowAll");
    QTest::mouseClick(form.ui()->btn3, Qt::LeftButton);
    triggerSkyCommand(form, "SkyPanel1");
    triggerMenuCommand(form, "Donate1");
    // Two double clicks make one trail, its start and then its end; the entry panel asserted below
    // depends on both.
    doubleClickChart(form, QPoint(60, 70));
    doubleClickChart(form, QPoint(260, 170));
    form.ui()->Memo1->setPlainText("bright, long");
    ASSERT_TRUE(form.ui()->grp1->isVisible());
    // The association text is what brings up the shower button, so that the button is in the
    // grabbed picture as well.
    form.SkyPanelWidget()->showAssociation("Shower\tGEM Geminids: 1.0\u00B0 from the path, D 20.0\u00B0", true);
    ASSERT_TRUE(form.SkyPanelWidget()->useShowerButton()->isVisible());
}

// Runs `look` on the modal window a command opens, then closes it.
void onModal(const QString &what, const std::function<void()> &open, const std::function<void(QWidget *)> &look)
{
    bool seen = false;
    // Queued before open(), which returns only when the modal window has closed; the timer fires
    // inside that window's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        seen = true;
        // Set up before look() runs, so the window is closed however the lambda ends; left open,
        // it would keep open() from returning.
        const auto close = qScopeGuard([&] {
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
        });
        // Shortcuts and keyboard focus follow the active window, which toggleIn relies on when it
        // sends the night key.
        QApplication::setActiveWindow(w);
        look(w);
    });
    open();
    EXPECT_TRUE(seen) << what.toStdString() << " opened no modal window";
}

// These commands open modal windows and so go through onModal; those in the next table leave a
// window that is found by its object name.
const char *const Dialogs[] = {"ObserverSettings1", "SharedDatabase1", "Observations1", "NewChart1"};
// Windows beside the main one, by command and object name.
const std::pair<const char *, const char *> Windows[] = {
    {"ObservingSessions1", "SessionsDialog"}, {"MagnitudePlot1", "MagnitudePlot"}, {"ZhrProfile1", "ZhrProfilePlot"}};

} // namespace

TEST(NightAudit, EveryWindowIsDimRedAtEveryStepAndTheKeyWorksInEach)
{
    QApplication::setCursorFlashTime(0); // the caret always shown
    ProgramFolder folder(601, 401);
    auto form = nightWindow(folder);
    // The setting outlives the window, so it is removed on every way out, a failed assertion
    // included, and the next test starts without it.
    const auto off = qScopeGuard([&] { QSettings().remove("nightVision"); });
    openEveryPanel(*form);
    triggerSkyCommand(*form, "NightVision1");
    ASSERT_TRUE(form->NightVisionOn());

    for (const int step : NightVision::Steps) {
        form->findChild<QAction *>(QString("NightBrightness%1").arg(step))->trigger();
        ASSERT_EQ(form->NightBrightness(), step);
        expectDark(form->grab().toImage(), step, "main window with its panels");
        for (const char *name : {"PopupMenu", "SkyMenu", "NightBrightnessMenu"}) {
            // The QByteArray makes this a comparison of text; two plain char pointers would be
            // compared by address.
            QMenu *menu = name == QByteArray("PopupMenu") ? form->PopupMenu() : form->findChild<QMenu *>(name);
            ASSERT_NE(menu, nullptr) << name;
            // popup() returns at once, unlike exec(), so the menu can be grabbed and hidden from
            // here.
            menu->popup(form->mapToGlobal(QPoint(20, 20)));
            expectDark(menu->grab().toImage(), step, name);
            menu->hide();
        }
        for (const char *command : Dialogs)
            onModal(command, [&] { triggerSkyCommand(*form, command); }, [&](QWidget *w) {
                expectDark(w->grab().toImage(), step, command);
                if (QByteArray(command) == "Observations1") {
                    // Its confirmation: a message box with its icon.
                    auto *table = w->findChild<QTableWidget *>();
                    ASSERT_NE(table, nullptr);
                    // The confirmation is about a chosen observation, so a row is selected before
                    // the button is pressed.
                    table->selectRow(0);
                    QPushButton *remove = nullptr;
                    for (QPushButton *b : w->findChildren<QPushButton *>())
                        if (b->text().startsWith("Delete"))
                            remove = b;
                    ASSERT_NE(remove, nullptr);
                    // A nested onModal: its timer runs in the message box's loop while the dialog
                    // waits underneath. The box is rejected, not confirmed, since each later step
                    // needs a row to select again.
                    onModal("message box", [&] { QTest::mouseClick(remove, Qt::LeftButton); },
                            [&](QWidget *box) { expectDark(box->grab().toImage(), step, "message box"); });
                }
            });
        onModal("colour dialog", [&] { QTest::mouseClick(form->ui()->Shape2, Qt::LeftButton); },
                [&](QWidget *w) { expectDark(w->grab().toImage(), step, "colour dialog"); });
        for (const auto &[command, name] : Windows) {
            triggerSkyCommand(*form, command);
            QWidget *plot = form->findChild<QWidget *>(name);
            ASSERT_NE(plot, nullptr) << name;
            QApplication::processEvents(); // a plot lays itself out when the events are handled
            expectDark(plot->grab().toImage(), step, name);
            // Deleting the plot takes it out of the form's children, so the next step's findChild
            // gets the newly opened one.
            delete plot;
        }
    }

    // Ctrl+Shift+N in each dialog and plot: day there at once, and night again.
    auto toggleIn = [&](QWidget *w, const QString &what) {
        QWidget *focus = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(form->NightVisionOn()) << what.toStdString();
        EXPECT_TRUE(showsDaylight(w->grab().toImage())) << what.toStdString();
        QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(form->NightVisionOn()) << what.toStdString();
        expectDark(w->grab().toImage(), form->NightBrightness(), what + " after the key");
    };
    for (const char *command : Dialogs)
        onModal(command, [&] { triggerSkyCommand(*form, command); }, [&](QWidget *w) { toggleIn(w, command); });
    for (QMenu *menu : {form->PopupMenu(), form->findChild<QMenu *>("SkyMenu")}) {
        menu->popup(form->mapToGlobal(QPoint(20, 20)));
        QTest::keyClick(menu, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(form->NightVisionOn()) << menu->objectName().toStdString();
        // The key press may have closed the menu; it is shown again so that the second press also
        // reaches an open one.
        if (!menu->isVisible())
            menu->popup(form->mapToGlobal(QPoint(20, 20)));
        QTest::keyClick(menu, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(form->NightVisionOn()) << menu->objectName().toStdString();
        menu->hide();
    }
    for (const auto &[command, name] : Windows) {
        triggerSkyCommand(*form, command);
        QWidget *plot = form->findChild<QWidget *>(name);
        ASSERT_NE(plot, nullptr);
        // onModal activates the dialogs, but a plot is not modal and has to be activated here
        // before it gets the key.
        QApplication::setActiveWindow(plot);
        QApplication::processEvents();
        toggleIn(plot, name);
        delete plot;
    }
}

TEST(NightAudit, NightAndBackGivesTheDayLookExactly)
{
    // A blinking caret could make two grabs of the same look differ, and this test compares images
    // for equality.
    QApplication::setCursorFlashTime(0);
    ProgramFolder folder(601, 401);
    auto form = nightWindow(folder);
    const auto off = qScopeGuard([&] { QSettings().remove("nightVision"); });
    openEveryPanel(*form);
    form->SkyPanelWidget()->showNotes("Radiants of 12 trails:\n1\tRA 07h 28m  Dec +32.5, 9 trails, GEM at 0.8\u00B0");
    QMenu *sky = form->findChild<QMenu *>("SkyMenu");
    // The order is fixed: 0 is the main window, 1 PopupMenu, 2 SkyMenu. The failure message below
    // gives this index.
    auto looks = [&] {
        QList<QImage> images{form->grab().toImage()};
        for (QMenu *menu : {form->PopupMenu(), sky}) {
            menu->popup(form->mapToGlobal(QPoint(20, 20)));
            images << menu->grab().toImage();
            menu->hide();
        }
        return images;
    };
    // A dialog opened and closed first: the key still works in the main window afterwards.
    onModal("ObserverSettings1", [&] { triggerSkyCommand(*form, "ObserverSettings1"); }, [](QWidget *) {});
    const QList<QImage> day = looks();
    for (const int step : {25, 100}) {
        // Choosing a brightness by day must not start the night: the key after it toggles, and the
        // assertion then expects night to be on.
        form->findChild<QAction *>(QString("NightBrightness%1").arg(step))->trigger();
        QTest::keyClick(form->ui()->Edit_OBNO, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(form->NightVisionOn());
        // Without this, the comparison below would also pass if night vision changed nothing.
        EXPECT_NE(looks().value(0), day.value(0));
        // Night was entered by the key and is left by the menu command, so both ways of switching
        // are used in each round.
        triggerSkyCommand(*form, "NightVision1");
        ASSERT_FALSE(form->NightVisionOn());
        const QList<QImage> back = looks();
        for (int i = 0; i < day.size(); ++i)
            EXPECT_TRUE(back.value(i) == day.value(i)) << "window " << i << " after a night at " << step << "%";
    }
    // A dialog opened in the night and turned back to day looks as one opened by day.
    QImage byDay, afterNight;
    onModal("Observations1", [&] { triggerSkyCommand(*form, "Observations1"); }, [&](QWidget *w) { byDay = w->grab().toImage(); });
    // The loop ended by day, so byDay shows a day dialog; this turns night on before the same
    // dialog is opened again.
    triggerSkyCommand(*form, "NightVision1");
    onModal("Observations1", [&] { triggerSkyCommand(*form, "Observations1"); }, [&](QWidget *w) {
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        afterNight = w->grab().toImage();
    });
    EXPECT_FALSE(form->NightVisionOn());
    EXPECT_TRUE(afterNight == byDay);
}

