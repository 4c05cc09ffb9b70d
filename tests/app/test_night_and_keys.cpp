/*
 * Drives the main window through simulated mouse, keys and menu commands, then judges it by its
 * widgets, its grabbed pixels and the rows it stored. Apart from the colour mapping check, the
 * tests begin with a program folder and a window opened on it. Marking a start and an end brings
 * up the entry panel, and saving there adds a row that is read back with SQL. Preferences pass
 * through QSettings, where a later window finds them again, so the tests that switch one on remove
 * its key before they end.
 */
#include "calendar/persian_date.h"
#include "chart/night_vision.h"
#include "support/test_support.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Gives null when no action has that object name. The callers here use the result at once, so the
// name must match exactly.
QAction *skyAction(TForm1 &form, const char *name) { return form.findChild<QAction *>(name); }

// The window, active, with the keyboard on the chart.
std::unique_ptr<TForm1> openWithTheChartFocused(const ProgramFolder &folder)
{
    auto form = openWindow(folder);
    form->activateWindow();
    form->ui()->Image1->setFocus();
    return form;
}

// No pixel brighter in green or blue than in red.
bool redOnly(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The comparison is strict so that black passes, with its three channels all at 0.
            if (qGreen(c) > qRed(c) || qBlue(c) > qRed(c)) {
                ADD_FAILURE() << "not red at " << x << "," << y << ": " << std::hex << c;
                // Stops at the first bad pixel, so a wrong image gives one failure and not
                // thousands.
                return false;
            }
        }
    return true;
}

QList<QStringList> stored(const ProgramFolder &folder)
{
    // Sorting by ob_id gives the rows in the order they were numbered, and every value comes back
    // as text, so numbers are compared as strings.
    return queryRows(folder.file("SkyDB.mdb"), "select ob_no, ob_datetime, ob_start_px, ob_start_py, ob_end_px, "
                                               "ob_end_py, ob_comment from OB_StarShow order by ob_id");
}

void typeInto(QLineEdit *edit, const QString &text)
{
    // With the old text selected, the first key typed replaces it instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

TEST(NightVision, RedOnBlackWithoutChangingAPixelAndRememberedForTheUser)
{
    ProgramFolder folder(400, 300);
    auto form = openWindow(folder);
    // The guard also runs when an ASSERT leaves the test early, so a failure here does not hand
    // night vision on to a later test.
    const auto off = qScopeGuard([&] {
        QSettings().remove("nightVision");
    });
    // A start point drawn, the chart exported: what night vision must leave as it is.
    doubleClickChart(*form, QPoint(50, 60));
    triggerMenuCommand(*form, "SaveImage1");
    const QByteArray exportDay = readFileBytes(folder.file("Export.bmp"));
    // A deep copy, because the window goes on using its own image and the comparison below needs
    // the pixels as they are now.
    const QImage before = form->DisplayedPixels()->copy();

    // The key works anywhere in the window, here from the search panel's query box.
    triggerMenuCommand(*form, "Search1");
    form->activateWindow();
    form->ui()->cbb_Query->setFocus();
    QTest::keyClick(form->ui()->cbb_Query, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(form->NightVisionOn());
    EXPECT_TRUE(skyAction(*form, "NightVision1")->isChecked());

    EXPECT_EQ(*form->DisplayedPixels(), before) << "the chart's pixels are unchanged";
    // The grab holds what the user sees, while DisplayedPixels is the chart's own image. Checking
    // both shows that the red is applied on the way to the screen and not drawn into the chart.
    const QImage shown = form->ui()->ScrollBox1->grab().toImage();
    EXPECT_TRUE(redOnly(shown));
    // White paper is black, black stars and trails are red.
    const QPoint paper = form->ui()->Image1->mapTo(form->ui()->ScrollBox1, QPoint(5, 5));
    EXPECT_EQ(QColor(shown.pixel(paper)), QColor(0, 0, 0));
    // The grab has its origin at the scroll box's corner, so a chart point has to be mapped before
    // it can be looked up there.
    const QPoint trail = form->ui()->Image1->mapTo(form->ui()->ScrollBox1, QPoint(50, 60));
    EXPECT_GT(qRed(shown.pixel(trail)), 60);
    triggerSkyCommand(*form, "SkyPanel1");
    const QImage whole = form->grab().toImage();
    EXPECT_TRUE(redOnly(whole)) << "panels, fields and the status line too";
    EXPECT_TRUE(redOnly(form->PopupMenu()->grab().toImage())) << "menus too";
    const QPalette menu = form->PopupMenu()->palette();
    EXPECT_EQ(menu.color(QPalette::Window).green(), 0);
    // The text must be a brighter red than its background, or the menu would be red but
    // unreadable.
    EXPECT_GT(menu.color(QPalette::WindowText).red(), menu.color(QPalette::Window).red());
    EXPECT_EQ(form->ColourDialog()->palette().color(QPalette::Window).green(), 0) << "dialogs too";

    // Export in night vision from the same state: byte for byte the day one.
    triggerMenuCommand(*form, "CancelDraw1");
    // The cancelled point is marked again at the same place, because the exported files can match
    // only if both were written from the same drawing.
    doubleClickChart(*form, QPoint(50, 60));
    triggerMenuCommand(*form, "SaveImage1");
    EXPECT_EQ(readFileBytes(folder.file("Export.bmp")), exportDay);

    // Drawing in night vision: the red view follows.
    doubleClickChart(*form, QPoint(300, 250));
    const QImage after = form->ui()->ScrollBox1->grab().toImage();
    // The trail runs from (50, 60) to (300, 250), and its midpoint is ((50 + 300) / 2, (60 + 250)
    // / 2) = (175, 155).
    EXPECT_GT(qRed(after.pixel(form->ui()->Image1->mapTo(form->ui()->ScrollBox1, QPoint(175, 155)))), 60)
        << "the trail drawn just now is red";
    EXPECT_TRUE(redOnly(after));

    // Brightness steps dim the red.
    skyAction(*form, "NightBrightness25")->trigger();
    const int dim = qRed(form->ui()->ScrollBox1->grab().toImage().pixel(trail));
    // Ends on 100, which is the brightness the reopened window is expected to have.
    skyAction(*form, "NightBrightness100")->trigger();
    EXPECT_LT(dim, qRed(form->ui()->ScrollBox1->grab().toImage().pixel(trail)));

    // The choice survives a restart.
    form.reset();
    // The old window was reset first: a plain assignment would build the new window while the old
    // one was still open on the same folder.
    form = openWindow(folder);
    EXPECT_TRUE(form->NightVisionOn());
    EXPECT_EQ(form->NightBrightness(), 100);
    EXPECT_TRUE(redOnly(form->grab().toImage()));
    skyAction(*form, "NightVision1")->trigger();
    EXPECT_FALSE(form->NightVisionOn());
    EXPECT_EQ(form->PopupMenu()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window))
        << "the day palette is back";
    form.reset();
    // Switching off has to be remembered as well, not just switching on.
    form = openWindow(folder);
    EXPECT_FALSE(form->NightVisionOn());
}

TEST(NightVision, ColourMapping)
{
    EXPECT_EQ(NightVision::Rgb(qRgb(255, 255, 255), 100), qRgb(0, 0, 0));
    EXPECT_EQ(NightVision::Rgb(qRgb(0, 0, 0), 100), qRgb(255, 0, 0));
    // Black turns into full red scaled by the brightness in percent: 255 * 45 / 100 is 114.75, and
    // the fraction is dropped to give 114.
    EXPECT_EQ(NightVision::Rgb(qRgb(0, 0, 0), 45), qRgb(114, 0, 0));
}

TEST(Keyboard, ATrailMarkedAndSavedWithTheKeyboardAlone)
{
    ProgramFolder folder(400, 300);
    auto form = openWithTheChartFocused(folder);
    auto &u = *form->ui();
    // The mouse rests at a known chart pixel; from there the arrow keys alone move the point.
    QTest::mouseMove(u.Image1, QPoint(100, 100));
    QTest::keyClick(u.Image1, Qt::Key_Right, Qt::ShiftModifier); // 10 to the right
    QTest::keyClick(u.Image1, Qt::Key_Down);
    QTest::keyClick(u.Image1, Qt::Key_Down);
    QTest::keyClick(u.Image1, Qt::Key_Space);
    EXPECT_EQ(form->StatusText(), "Please Set End Position ...");
    // An arrow moves the point by 1 pixel and Shift makes it 10: from (100, 100), ten right and
    // two down give (110, 102).
    EXPECT_EQ(form->TrailStart(), QPoint(110, 102));
    QTest::keyClick(u.Image1, Qt::Key_Left);
    QTest::keyClick(u.Image1, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(u.Image1, Qt::Key_Space);
    EXPECT_EQ(form->StatusText(), "Position Set Successfully.");
    // The end is counted on from the start just marked: one left and ten up from (110, 102) give
    // (109, 92).
    EXPECT_EQ(form->TrailEnd(), QPoint(109, 92));
    ASSERT_TRUE(u.grp1->isVisible());

    // F5 stamps the time under a fixed clock (UT).
    form->setClock([] { return QDateTime(QDate(2025, 8, 12), QTime(22, 7, 5), Qt::UTC); });
    u.Edit_OBNO->setFocus();
    QTest::keyClick(u.Edit_OBNO, Qt::Key_F5);
    // The fields are padded to two digits, so minute 7 and second 5 read 07 and 05.
    EXPECT_EQ(u.EditOBHOUR->text() + ":" + u.EditOBMIN->text() + ":" + u.EditOBSEC->text(), "22:07:05");
    // Return in the comment is a new line; Return in a one-line field saves.
    u.Memo1->setFocus();
    QTest::keyClicks(u.Memo1, "bright");
    QTest::keyClick(u.Memo1, Qt::Key_Return);
    QTest::keyClicks(u.Memo1, "green");
    // Return in the comment must not have saved, or the panel would be hidden by now.
    EXPECT_TRUE(u.grp1->isVisible());
    u.EditOBMAG->setFocus();
    typeInto(u.EditOBMAG, "-2");
    QTest::keyClick(u.EditOBMAG, Qt::Key_Return);
    EXPECT_EQ(form->StatusText(), "Saved Successfully.");
    EXPECT_FALSE(u.grp1->isVisible());
    // The date comes from the F5 stamp too, and the line break typed in the comment is stored as
    // \r\n.
    EXPECT_EQ(stored(folder), (QList<QStringList>{{"1", "2025-08-12 22:07:05",
                                                    "110", "102", "109", "92", "bright\r\ngreen"}}));
}

// The keys mark the point they moved, wherever the system's pointer went since; away from the
// chart they start in the middle of the view.
TEST(Keyboard, TheKeysMarkTheirOwnPoint)
{
    ProgramFolder folder(400, 300);
    auto form = openWithTheChartFocused(folder);
    auto &u = *form->ui();
    // Worked out from the layout, since the chart's position inside the scroll box depends on the
    // size of both.
    const QPoint middle = u.Image1->mapFrom(u.ScrollBox1, u.ScrollBox1->rect().center());
    QTest::keyClick(u.Image1, Qt::Key_Right);
    // Moves the system's pointer off the chart without a mouse move on the chart itself. Space
    // must still mark the point the arrow key reached, one right of the middle.
    QCursor::setPos(form->mapToGlobal(QPoint(3, 3)));
    QTest::keyClick(u.Image1, Qt::Key_Space);
    EXPECT_EQ(form->TrailStart(), middle + QPoint(1, 0));
    // A mouse move over the chart takes the point along, so the next arrow key counts from (50,
    // 60) and not from the last keyboard position.
    QTest::mouseMove(u.Image1, QPoint(50, 60));
    QTest::keyClick(u.Image1, Qt::Key_Down);
    QTest::keyClick(u.Image1, Qt::Key_Space);
    EXPECT_EQ(form->TrailEnd(), QPoint(50, 61));
    // Both ends are marked by now. Cancelling makes the next Space set a new start, which the last
    // part reads from TrailStart.
    form->btn2Click();

    // The event is sent by hand so that the chart sees the pointer leave, whatever the real
    // pointer does. The keys then begin at the middle again and not at (50, 61).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(u.Image1, &leave);
    QTest::keyClick(u.Image1, Qt::Key_Left);
    QTest::keyClick(u.Image1, Qt::Key_Space);
    EXPECT_EQ(form->TrailStart(), middle + QPoint(-1, 0));
    EXPECT_EQ(form->StatusText(), "Please Set End Position ...");
}

TEST(Keyboard, ReturnAndEscapeInTheEntryPanel)
{
    ProgramFolder folder(400, 300);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    form->activateWindow();
    // Marks a start and an end, which brings up the panel, and fills the time fields because
    // nothing stamps them in this test. It is called again before each entry, since a save closes
    // the panel.
    auto open = [&] {
        doubleClickChart(*form, QPoint(10, 10));
        doubleClickChart(*form, QPoint(20, 20));
        for (QLineEdit *e : {u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC})
            e->setText("1");
    };
    // Each one-line field and each closed box saves on Return.
    QList<QWidget *> fields = {u.Edit_OBNO, u.EditOBMAG, u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC, u.EditOBTAIL,
                               u.cbb_color, u.cbb1};
    for (QWidget *field : fields) {
        open();
        field->setFocus();
        // The key goes to the widget that holds the focus, as a real key press would, and not
        // straight to the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The field's name goes into the message because the same check runs for eight widgets and
        // goes on after a failure.
        EXPECT_EQ(form->StatusText(), "Saved Successfully.") << field->objectName().toStdString();
        EXPECT_FALSE(u.grp1->isVisible()) << field->objectName().toStdString();
    }
    // One row for each field shows that every Return saved once, neither failing silently nor
    // saving twice. The later counts build on this number.
    EXPECT_EQ(stored(folder).size(), fields.size());

    // Ctrl+Return in the comment saves; Return on the Cancel button does not.
    open();
    u.btn2->setFocus();
    QTest::keyClick(u.btn2, Qt::Key_Return);
    // The panel left open here is the one that Ctrl+Return saves next, so this step must not close
    // it.
    EXPECT_TRUE(u.grp1->isVisible()) << "Return on a button is not a save";
    u.Memo1->setFocus();
    QTest::keyClick(u.Memo1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form->StatusText(), "Saved Successfully.");
    EXPECT_EQ(stored(folder).size(), fields.size() + 1);

    // An open drop-down list takes Return and Escape itself; Escape then cancels.
    open();
    u.cbb_color->setFocus();
    u.cbb_color->showPopup();
    // While the list is open its view takes the keys, so they are sent there and not to the box.
    QTest::keyClick(static_cast<QWidget *>(u.cbb_color->view()), Qt::Key_Down);
    QTest::keyClick(static_cast<QWidget *>(u.cbb_color->view()), Qt::Key_Return);
    EXPECT_TRUE(u.grp1->isVisible()) << "Return picked the item";
    EXPECT_EQ(u.cbb_color->currentText(), "Yellow");
    u.cbb_color->showPopup();
    QTest::keyClick(static_cast<QWidget *>(u.cbb_color->view()), Qt::Key_Escape);
    EXPECT_TRUE(u.grp1->isVisible()) << "Escape closed the list first";
    // This Escape goes to the closed box, where there is no list left to close, and so it reaches
    // the panel.
    QTest::keyClick(u.cbb_color, Qt::Key_Escape);
    EXPECT_FALSE(u.grp1->isVisible()) << "then cancelled";
    EXPECT_EQ(form->StatusText(), "");
    // The count is the same as before the list was opened, so neither the Return that picked a
    // colour nor the cancelled entry stored a row.
    EXPECT_EQ(stored(folder).size(), fields.size() + 1);
}

TEST(Keyboard, MenuCommandsShowTheirKeys)
{
    ProgramFolder folder(400, 300);
    auto form = openWindow(folder);
    for (const char *name : {"Center1", "CancelDraw1", "Clear1", "SaveImage1", "Search1", "About1", "NightVision1", "SkyPanel1"}) {
        QAction *a = form->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->shortcut().isEmpty()) << name;
        // Qt answers a shortcut only if its action belongs to a widget in the active window. An
        // action known just to a pop-up menu would show its key there but not react to it.
        EXPECT_TRUE(form->actions().contains(a)) << name << ": the window answers the key";
    }
    form->activateWindow();
    form->ui()->Image1->setFocus();
    QTest::keyClick(form->ui()->Image1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(form->ui()->grp2->isVisible()) << "Ctrl+F searches, as the menu does";
}

TEST(Keyboard, F5AndMarkingStampTheDateAcrossMidnight)
{
    ProgramFolder folder(400, 300);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    QDateTime now(QDate(2025, 12, 13), QTime(23, 59, 35), Qt::UTC);
    // The clock reads now through a reference, so assigning to now later moves the window's time
    // without setting a new clock.
    form->setClock([&] { return now; });
    // The stored time is the UT plus the offset, and the date has to follow it over midnight
    // either way. With 60 minutes, 23:00:05 becomes 00:00:05 on the next day; with -300 minutes,
    // 04:30 on the 14th becomes 23:30 on the 13th.
    const struct {
        int offsetMinutes;
        QDateTime ut;
        const char *stored;
    } cases[] = {
        {0, QDateTime(QDate(2025, 12, 13), QTime(23, 59, 35), Qt::UTC), "2025-12-13 23:59:35"},
        {0, QDateTime(QDate(2025, 12, 14), QTime(0, 0, 11), Qt::UTC), "2025-12-14 00:00:11"},
        {60, QDateTime(QDate(2025, 12, 13), QTime(22, 59, 50), Qt::UTC), "2025-12-13 23:59:50"},
        {60, QDateTime(QDate(2025, 12, 13), QTime(23, 0, 5), Qt::UTC), "2025-12-14 00:00:05"},
        {-300, QDateTime(QDate(2025, 12, 14), QTime(4, 30, 0), Qt::UTC), "2025-12-13 23:30:00"},
    };
    for (const auto &c : cases) {
        ObserverSettings settings = form->Store().Settings();
        settings.utcOffsetMinutes = c.offsetMinutes;
        form->Store().SaveSettings(settings);
        doubleClickChart(*form, QPoint(50, 50));
        doubleClickChart(*form, QPoint(90, 80));
        ASSERT_TRUE(u.grp1->isVisible());
        // The time changes after both ends are marked, so the expected value can come only from
        // the F5 press below.
        now = c.ut;
        u.Edit_OBNO->setFocus();
        QTest::keyClick(u.Edit_OBNO, Qt::Key_F5);
        // The first ten characters of the expected text are its date, which the calendar and the
        // Persian label must both show.
        const QDate date = QDate::fromString(QString(c.stored).left(10), "yyyy-MM-dd");
        EXPECT_EQ(u.MonthCalendar1->selectedDate(), date) << c.stored;
        EXPECT_EQ(u.Label_PersianDate->text(), PersianDateText(date.year(), date.month(), date.day())) << c.stored;
        QTest::mouseClick(u.btn1, Qt::LeftButton);
        ASSERT_EQ(form->StatusText(), "Saved Successfully.") << form->Memo2Text().toStdString();
        // Every case leaves its row behind, so the highest ob_id picks out the one just saved.
        EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select ob_datetime from OB_StarShow order by ob_id desc limit 1"),
                  (QList<QStringList>{{c.stored}}));
    }

    // Stamp Time When Marking: the first double-click takes the time, typing later does not move it.
    ObserverSettings settings = form->Store().Settings();
    // The last case left the offset at -300. With that, 01:02:03 would be stored as 20:02:03 on
    // the day before.
    settings.utcOffsetMinutes = 0;
    form->Store().SaveSettings(settings);
    QAction *stamp = form->findChild<QAction *>("StampTimeWhenMarking1");
    ASSERT_NE(stamp, nullptr);
    EXPECT_FALSE(stamp->isChecked()) << "off by default: the entry panel as it always was";
    stamp->setChecked(true);
    EXPECT_TRUE(QSettings().value("stampTimeWhenMarking").toBool()) << "remembered";
    now = QDateTime(QDate(2025, 12, 14), QTime(1, 2, 3), Qt::UTC);
    doubleClickChart(*form, QPoint(60, 60));
    // The clock now stands at 01:02:48. The stored row must still say 01:02:03, the time of the
    // first double-click.
    now = now.addSecs(45); // the end marked and the panel filled later
    doubleClickChart(*form, QPoint(100, 90));
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    ASSERT_EQ(form->StatusText(), "Saved Successfully.");
    EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select ob_datetime from OB_StarShow order by ob_id desc limit 1"),
              (QList<QStringList>{{"2025-12-14 01:02:03"}}));
    // Unticking comes before the removal because the tick itself writes the setting, which would
    // bring the key back.
    stamp->setChecked(false);
    QSettings().remove("stampTimeWhenMarking");
}

TEST(Keyboard, TheEntryPanelAndTheQueryBoxTakeTheKeyboard)
{
    ProgramFolder folder(400, 300);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // Qt reports no focus widget while none of the program's windows is active, and the checks
    // below ask for it repeatedly.
    QApplication::setActiveWindow(form.get());
    doubleClickChart(*form, QPoint(50, 50));
    doubleClickChart(*form, QPoint(90, 80));
    ASSERT_TRUE(u.grp1->isVisible());
    // The magnitude is typed first; the number keeps its proposal, a Shift+Tab away.
    EXPECT_EQ(QApplication::focusWidget(), u.EditOBMAG);
    EXPECT_EQ(u.EditOBMAG->selectedText(), u.EditOBMAG->text()) << "the magnitude's 0 is selected";
    QTest::keyClicks(QApplication::focusWidget(), "2.5");
    EXPECT_EQ(u.EditOBMAG->text(), "2.5") << "typed digits replace the 0";
    EXPECT_EQ(u.Edit_OBNO->text(), "1") << "the proposal is kept";
    // Qt delivers Shift+Tab as Key_Backtab, so sending Key_Tab with Shift would not be the same
    // key press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), u.Edit_OBNO);
    for (QLineEdit *edit : {u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC})
        edit->setText("01");

    // A shower name completed as it is typed, accepted and saved with one Return.
    u.cbb1->addItems({"Geminids", "Leonids"});
    u.cbb1->setEditText(QString());
    u.cbb1->setFocus();
    QTest::keyClicks(u.cbb1, "GEM");
    // Compared in lower case because the box may keep the capitals as typed. The stored row below
    // must have the spelling of the list item, Geminids.
    ASSERT_EQ(u.cbb1->currentText().toLower(), "geminids") << "completed as typed";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form->StatusText(), "Saved Successfully.") << form->Memo2Text().toStdString();
    EXPECT_FALSE(u.grp1->isVisible());
    EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select ob_no, ob_mag, ob_starshowname from OB_StarShow"),
              (QList<QStringList>{{"1", "2.5", "Geminids"}}));

    // Ctrl+F: the query typed at once over the last one; Return searches.
    u.cbb_Query->setEditText("Magnitude");
    triggerMenuCommand(*form, "Search1");
    EXPECT_EQ(QApplication::focusWidget(), u.cbb_Query);
    EXPECT_EQ(u.cbb_Query->lineEdit()->selectedText(), "Magnitude") << "the last query selected";
    QTest::keyClicks(QApplication::focusWidget(), "ShowAll");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Geminids comes from the entry saved above, so the report shows that the search read the
    // stored rows.
    EXPECT_TRUE(form->Memo2Text().contains("Geminids")) << form->Memo2Text().toStdString();
    EXPECT_TRUE(QFile::exists(folder.file("Report.txt"))) << "the search ran";
}

// "Number On From Tonight's Last Meteor": off, the panel proposes as it always did; on, one more
// than the highest number the observer stored tonight (noon to noon in their time scale), also
// after a restart.
TEST(Keyboard, TheNumberGoesOnFromTonightsLastMeteor)
{
    ProgramFolder folder(400, 300);
    const QString db = folder.file("SkyDB.mdb");
    auto form = openWindow(folder);
    ObserverSettings settings;
    settings.observerName = "Ada";
    settings.utcOffsetMinutes = 60;
    form->Store().SaveSettings(settings);
    // At 02:30 on the 14th the night runs from noon on the 13th to noon on the 14th. The row at
    // 11:59:59 is one second too early, and the row at exactly 12:00:00 already belongs to the
    // next night. Number 9 is later than 12, so going by the latest row would give 10 instead of
    // 13.
    queryRows(db, "insert into OB_StarShow(ob_no, ob_datetime, ob_observer) values"
                  " (12, '2025-12-13 23:10:00', 'Ada'), (9, '2025-12-14 02:00:00', 'Ada'),"
                  " (40, '2025-12-13 11:59:59', 'Ada'), (50, '2025-12-14 01:00:00', 'Bob'),"
                  " (60, '2025-12-14 12:00:00', 'Ada')");
    const QDateTime now(QDate(2025, 12, 14), QTime(1, 30), Qt::UTC); // 02:30 for Ada
    // Takes the window as a parameter because it is used again on the one opened after the
    // restart, which needs its clock set as well.
    auto proposal = [&](TForm1 &window) {
        window.setClock([now] { return now; });
        doubleClickChart(window, QPoint(50, 50));
        doubleClickChart(window, QPoint(90, 80));
        const QString text = window.ui()->Edit_OBNO->text();
        // Cancelling stores nothing, so every call sees the same rows and the proposals can be
        // compared.
        QTest::mouseClick(window.ui()->btn2, Qt::LeftButton); // cancelled
        return text;
    };
    QAction *numberOn = form->findChild<QAction *>("NumberOnFromTonight1");
    ASSERT_NE(numberOn, nullptr);
    EXPECT_FALSE(numberOn->isChecked()) << "off by default";
    EXPECT_EQ(proposal(*form), "1");
    numberOn->setChecked(true);
    EXPECT_EQ(proposal(*form), "13") << "Ada's tonight: 12 and 9; not last night's 40, Bob's 50 or tomorrow's 60";
    // The first window is gone before the second opens, so the tick can come only from what was
    // stored.
    form.reset();

    auto again = openWindow(folder);
    EXPECT_TRUE(again->findChild<QAction *>("NumberOnFromTonight1")->isChecked()) << "kept";
    EXPECT_EQ(proposal(*again), "13") << "after a restart";
    again->findChild<QAction *>("NumberOnFromTonight1")->setChecked(false);
    QSettings().remove("numberOnFromTonight");
}

// Every key of the window's commands stands in the observer's guide's key table beside the
// command's name, and in the manual page: the guide cannot fall behind the window.
TEST(Keyboard, TheGuideAndTheManualListEveryCommandKey)
{
    QFile guideFile(VELLUMSKY_GUIDE), manualFile(VELLUMSKY_MANUAL);
    ASSERT_TRUE(guideFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(manualFile.open(QIODevice::ReadOnly));
    const QString guide = QString::fromUtf8(guideFile.readAll()), manual = QString::fromUtf8(manualFile.readAll());
    // Cutting the guide at the heading keeps a key mentioned earlier in its text from counting as
    // a table entry.
    const QString table = guide.mid(guide.indexOf("<h2 id=\"keys\">"));
    ASSERT_GT(table.size(), 100) << "the guide has its key table";
    ProgramFolder folder(601, 401);
    auto form = openWindow(folder);
    int keys = 0;
    for (QAction *action : form->actions()) {
        if (action->shortcut().isEmpty())
            continue;
        ++keys;
        // The portable form spells keys the same on every platform and in every language, such as
        // Ctrl+F, which is what the documents must contain.
        const QString key = action->shortcut().toString(QKeySequence::PortableText);
        // Reduces the menu text to its first word without the mnemonic sign or dots: "&Save
        // Image..." would give Save.
        const QString name = action->text().remove("...").remove('&').trimmed().split(' ').first();
        // The cell's closing tags are part of the search, so F1 cannot be found in a cell for F10.
        const qsizetype row = table.indexOf("<td><kbd>" + key + "</kbd></td>");
        ASSERT_GE(row, 0) << key.toStdString() << " (" << action->text().toStdString() << ") is not in the guide's table";
        // Ends at the close of the same row, so the command's name must stand beside its own key
        // and not somewhere further down the table.
        const QString line = table.mid(row, table.indexOf("</tr>", row) - row);
        EXPECT_TRUE(line.contains(name, Qt::CaseInsensitive)) << key.toStdString() << ": " << line.toStdString();
        // The line break after the key rules out longer ones: without it, Ctrl+S would also match
        // a line for Ctrl+Shift+N.
        EXPECT_TRUE(manual.contains(".B " + key + "\n")) << key.toStdString() << " is not in the manual page";
    }
    // Without a lower limit the test would pass with nothing checked if the window lost its
    // actions or their keys.
    EXPECT_GE(keys, 12);
}
