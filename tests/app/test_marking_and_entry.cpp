/*
 * Drives the main window through marking a trail, filling in the entry panel and saving, then
 * compares the chart's pixels, the status text and the stored rows with what is expected. A first
 * double-click sets the trail's start, and a second sets its end and opens the panel, which
 * refuses further marks until Save or Cancel closes it. The tests therefore take care to leave the
 * panel closed before marking again. Later tests put the database in trouble, by a changed table,
 * write protection, a swapped file or damaged pages, and check that the entry is kept or the save
 * recovers.
 */
#include "calendar/persian_date.h"
#include "control/chart_panning.h"
#include "support/test_support.h"

#include "observations/schema.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileInfo>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QCursor>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Opaque values in QRgb's alpha, red, green, blue order, so they compare directly with
// QImage::pixel.
constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;

// Marks a trail from start to end with two double-clicks.
void markTrail(TForm1 &form, QPoint start, QPoint end)
{
    // Works only with the entry panel closed, because an open panel refuses both double-clicks.
    doubleClickChart(form, start);
    doubleClickChart(form, end);
}

void typeInto(QLineEdit *edit, const QString &text)
{
    // Clearing comes first because the panel fills in some fields itself. The text then arrives as
    // key presses, as from a user.
    edit->clear();
    QTest::keyClicks(edit, text);
}

QList<QStringList> storedRows(const ProgramFolder &folder)
{
    // The tests index these columns by position: 0 is the number, 1 the date and time, 3 the
    // magnitude. Ordering by ob_id puts the newest row last.
    return queryRows(folder.file("SkyDB.mdb"),
                     "select ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, ob_end_py, "
                     "ob_starshowname, ob_comment, ob_persiandate, ob_tail from OB_StarShow order by ob_id");
}

} // namespace

// The point of a mark is the double-click's own, wherever the pointer is said to be.
TEST(Marking, TheMarkIsWhereTheDoubleClickIs)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // The pointer is parked at (7, 9) while the events below carry other positions, so a mark
    // taken from the pointer would land in the wrong place.
    QCursor::setPos(u.Image1->mapToGlobal(QPoint(7, 9)));
    QTest::mouseDClick(u.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(210, 150));
    EXPECT_EQ(form->TrailStart(), QPoint(210, 150));
    QTest::mouseDClick(u.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(260, 170));
    EXPECT_EQ(form->TrailEnd(), QPoint(260, 170));
    EXPECT_EQ(form->StatusText(), "Position Set Successfully.");
}

TEST(Marking, TwoDoubleClicksDrawTheTrailAndOpenTheEntryPanel)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // These two are filled before the panel opens, to show that opening it resets other fields but
    // leaves these alone.
    u.EditOBHOUR->setText("21");
    u.cbb1->setEditText("typed before");

    doubleClickChart(*form, QPoint(100, 120));
    EXPECT_EQ(form->MarkState(), 1);
    EXPECT_EQ(form->TrailStart(), QPoint(100, 120));
    EXPECT_EQ(form->StatusText(), "Please Set End Position ...");
    EXPECT_EQ(form->DisplayedPixels()->pixel(100, 120), Black);
    EXPECT_EQ(form->DisplayedBitmap()->format.bitsPerPixel, 32) << "the chart was reset";
    EXPECT_FALSE(u.grp1->isVisible());

    doubleClickChart(*form, QPoint(140, 120));
    EXPECT_EQ(form->MarkState(), 0);
    EXPECT_EQ(form->TrailEnd(), QPoint(140, 120));
    EXPECT_EQ(form->StatusText(), "Position Set Successfully.");
    const QImage &chart = *form->DisplayedPixels();
    // The check stops at 136, short of the end at 140, because the red marker dot is drawn around
    // the end point.
    for (int x = 100; x <= 136; ++x)
        EXPECT_EQ(chart.pixel(x, 120), Black) << x;
    EXPECT_EQ(chart.pixel(140, 120), ToRgb(clRed)) << "marker dot";
    EXPECT_EQ(chart.pixel(105, 121), White) << "one pixel wide";

    EXPECT_TRUE(u.grp1->isVisible());
    EXPECT_EQ(u.grp1->pos(), QPoint(785, 10));
    EXPECT_EQ(u.grp1->width(), u.MonthCalendar1->width() + 15);
    // Nothing is stored yet, so the last number is 0 and the panel proposes 1.
    EXPECT_EQ(u.Edit_OBNO->text(), "1");
    EXPECT_EQ(u.EditOBMAG->text(), "0");
    EXPECT_EQ(u.EditOBTAIL->text(), "0");
    EXPECT_EQ(u.cbb_color->currentText(), "White");
    EXPECT_EQ(u.Memo1->toPlainText(), "");
    EXPECT_EQ(u.EditOBHOUR->text(), "21") << "time fields keep what they held";
    EXPECT_EQ(u.cbb1->currentText(), "typed before");

    // While the panel is open every double-click is refused and nothing else changes.
    const QImage before = chart.copy();
    // The variable before is a deep copy; chart refers to the displayed image itself and would
    // follow any change, so it could not serve for the comparison.
    doubleClickChart(*form, QPoint(300, 300));
    EXPECT_EQ(form->StatusText(), "Please Set Data ...");
    EXPECT_EQ(form->MarkState(), 0);
    EXPECT_EQ(form->TrailStart(), QPoint(100, 120));
    EXPECT_EQ(form->TrailEnd(), QPoint(140, 120));
    EXPECT_EQ(*form->DisplayedPixels(), before);
}

TEST(Marking, ResetsBetweenTheTwoDoubleClicks)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);

    // Clear keeps the half-marked trail; the next double-click ends it from the old start.
    doubleClickChart(*form, QPoint(53, 53));
    triggerMenuCommand(*form, "Clear1");
    EXPECT_EQ(form->MarkState(), 1);
    EXPECT_EQ(form->DisplayedPixels()->pixel(53, 53), White);
    // Clear wiped the start pixel but not the mark state, so this click ends the trail, and
    // drawing the whole line turns (53, 53) black again.
    doubleClickChart(*form, QPoint(63, 53));
    EXPECT_EQ(form->DisplayedPixels()->pixel(53, 53), Black);
    EXPECT_TRUE(form->ui()->grp1->isVisible());

    // Cancel Draw with the panel open erases the trail, keeps the panel and the points.
    triggerMenuCommand(*form, "CancelDraw1");
    // With the panel open, Cancel Draw affects only the picture: the entry can still be saved with
    // the points already marked.
    EXPECT_EQ(form->DisplayedPixels()->pixel(53, 53), White);
    EXPECT_TRUE(form->ui()->grp1->isVisible());
    EXPECT_EQ(form->TrailStart(), QPoint(53, 53));
    EXPECT_EQ(form->StatusText(), "");
    // The panel has to be closed here, or the next double-click would be refused.
    QTest::mouseClick(form->ui()->btn2, Qt::LeftButton);
    EXPECT_FALSE(form->ui()->grp1->isVisible());

    // Cancel Draw while half marked starts over.
    doubleClickChart(*form, QPoint(70, 70));
    // With only a start set, the same command drops it. The next double-click at (80, 80) is then
    // a new start, not the end of a trail from (70, 70).
    triggerMenuCommand(*form, "CancelDraw1");
    EXPECT_EQ(form->MarkState(), 0);
    doubleClickChart(*form, QPoint(80, 80));
    EXPECT_EQ(form->MarkState(), 1);
    EXPECT_EQ(form->TrailStart(), QPoint(80, 80));

    // A search in between leaves its plot; the trail is drawn over it from the old start.
    form->ui()->cbb_Query->setEditText("ShowAll");
    // The search redraws the chart and so wipes the start pixel, while the half-made mark
    // survives.
    QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
    EXPECT_EQ(form->DisplayedPixels()->pixel(80, 80), White);
    doubleClickChart(*form, QPoint(90, 80));
    EXPECT_EQ(form->DisplayedPixels()->pixel(80, 80), Black);
}

TEST(Marking, TrailPointsStayOnTheChartWhenItIsDragged)
{
    ProgramFolder folder(1400, 1000);
    auto form = openWindow(folder);
    ChartImage *image = form->ui()->Image1;
    doubleClickChart(*form, QPoint(700, 500));
    // Drags the chart 10 pixels left and up between the two marks.
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
    QTest::mouseMove(image, QPoint(690, 490));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(690, 490));
    // Makes sure the drag really moved the chart; otherwise the checks below would prove nothing.
    ASSERT_NE(image->pos(), CenteredImagePosition(QSize(992, 647), 700, 500));
    doubleClickChart(*form, QPoint(720, 500));
    // Trail points are chart pixels, not window positions, so the start is the same after the
    // drag.
    EXPECT_EQ(form->TrailStart(), QPoint(700, 500));
    EXPECT_EQ(form->TrailEnd(), QPoint(720, 500));
}

TEST(MarkerColour, DialogReopensOnItsLastConfirmedColour)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    form->ui()->grp2->show();
    QColor seenAtOpen;
    auto answer = [&](bool accept, QColor pick) {
        // The answer must be queued before the click, since it has to run while the dialog is
        // open. The two arguments are captured by value because this call has returned by then;
        // seenAtOpen and form outlive it and can be references.
        QTimer::singleShot(0, [&, accept, pick] {
            QColorDialog *d = form->ColourDialog();
            seenAtOpen = d->currentColor();
            d->setCurrentColor(pick);
            accept ? d->accept() : d->reject();
        });
    };
    answer(true, QColor(0, 255, 0));
    QTest::mousePress(form->ui()->Shape2, Qt::LeftButton);
    QTest::mouseRelease(form->ui()->Shape2, Qt::LeftButton);
    // The dialog first opens on black, although the marker dot is red until another colour is
    // confirmed.
    EXPECT_EQ(seenAtOpen, QColor(Qt::black));
    EXPECT_EQ(form->MarkerColor(), 0x00FF00u);
    EXPECT_EQ(form->ui()->Shape2->palette().color(QPalette::Window), QColor(0, 255, 0));

    // Blue is picked but the dialog is cancelled, so green must stay. The right button opens the
    // dialog just as the left one does.
    answer(false, QColor(0, 0, 255));
    QTest::mousePress(form->ui()->Shape2, Qt::RightButton);
    QTest::mouseRelease(form->ui()->Shape2, Qt::RightButton);
    EXPECT_EQ(seenAtOpen, QColor(0, 255, 0));
    EXPECT_EQ(form->MarkerColor(), 0x00FF00u) << "cancel changes nothing";

    answer(true, QColor(0, 0, 255));
    QTest::mousePress(form->ui()->Shape2, Qt::LeftButton);
    QTest::mouseRelease(form->ui()->Shape2, Qt::LeftButton);
    EXPECT_EQ(seenAtOpen, QColor(0, 255, 0)) << "reopens on the colour last confirmed";
    markTrail(*form, QPoint(10, 10), QPoint(40, 40));
    // Marker colours keep blue in the high byte and red in the low one, so 0xFF0000 is the blue
    // confirmed above, and ToRgb swaps the bytes for the comparison.
    EXPECT_EQ(form->DisplayedPixels()->pixel(40, 40), ToRgb(0xFF0000)) << "the marker takes the new colour";
}

// One try at saving: the six texts typed, the status expected and, for an accepted entry, the
// stored values. A null storedNo marks a case that must be refused.
struct SaveCase {
    const char *seqNo, *magnitude, *trail, *hour, *minute, *second;
    const char *message; // expected status text
    const char *storedNo, *storedMag, *storedTime;
};

TEST(Save, ChecksEachFieldInOrderAndStoresTheRow)
{
    // Fields are checked in panel order and the first bad one is reported: trail "-2" with hour
    // "25" names the trail, hour "25" with minute "99" names the hour. Whole numbers may have a
    // blank before them but not after, so " 7" is stored as 7 and "7 " is refused. A dollar sign
    // starts a hexadecimal number: $1F is 1 * 16 + 15 = 31.
    const SaveCase cases[] = {
        {"0", "0", "0", "1", "2", "3", "Saved Successfully.", "0", "0", "01:02:03"},
        {"-1", "0", "0", "1", "2", "3", "Error in Seq NO ... ", nullptr, nullptr, nullptr},
        {"", "0", "0", "1", "2", "3", "Error in Seq NO ... ", nullptr, nullptr, nullptr},
        {"7 ", "0", "0", "1", "2", "3", "Error in Seq NO ... ", nullptr, nullptr, nullptr},
        {" 7", "0", "0", "1", "2", "3", "Saved Successfully.", "7", "0", "01:02:03"},
        {"$1F", "0", "0", "1", "2", "3", "Saved Successfully.", "31", "0", "01:02:03"},
        {"5", "-3", "0", "1", "2", "3", "Saved Successfully.", "5", "-3", "01:02:03"},
        {"5", "199.9", "0", "1", "2", "3", "Saved Successfully.", "5", "199.9", "01:02:03"},
        {"5", " 2.5 ", "0", "1", "2", "3", "Saved Successfully.", "5", "2.5", "01:02:03"},
        {"5", "200", "0", "1", "2", "3", "Error in Magnitude ... ", nullptr, nullptr, nullptr},
        {"5", "", "0", "1", "2", "3", "Error in Magnitude ... ", nullptr, nullptr, nullptr},
        {"5", "abc", "0", "1", "2", "3", "Error in Magnitude ... ", nullptr, nullptr, nullptr},
        {"5", "1e3", "0", "1", "2", "3", "Error in Magnitude ... ", nullptr, nullptr, nullptr},
        {"5", "2,5", "0", "1", "2", "3", "Error in Magnitude ... ", nullptr, nullptr, nullptr},
        {"5", "-1e400", "0", "1", "2", "3", "Error in Magnitude ... ", nullptr, nullptr, nullptr},
        {"5", "0", "-2", "1", "2", "3", "Error in Trail ... ", nullptr, nullptr, nullptr},
        {"5", "0", "-2", "25", "2", "3", "Error in Trail ... ", nullptr, nullptr, nullptr},
        {"5", "0", "0", "88", "2", "3", "Error in Hour ... ", nullptr, nullptr, nullptr},
        {"5", "0", "0", "24", "2", "3", "Error in Hour ... ", nullptr, nullptr, nullptr},
        {"5", "0", "0", "", "2", "3", "Error in Hour ... ", nullptr, nullptr, nullptr},
        {"5", "0", "0", "25", "99", "3", "Error in Hour ... ", nullptr, nullptr, nullptr},
        {"5", "0", "0", "-0", "2", "3", "Saved Successfully.", "5", "0", "00:02:03"},
        {"5", "0", "0", "23", "60", "3", "Error in Minute ... ", nullptr, nullptr, nullptr},
        {"5", "0", "0", "23", "59", "60", "Error in Second ... ", nullptr, nullptr, nullptr},
        {"5", "0", "0", "23", "59", "59", "Saved Successfully.", "5", "0", "23:59:59"},
    };
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // A fixed day makes the stored date predictable for all cases.
    u.MonthCalendar1->setSelectedDate(QDate(2012, 8, 4));
    int stored = 0;
    for (const SaveCase &c : cases) {
        // A refused case leaves the panel open for the next one, so a new trail is needed only
        // after a successful save.
        if (!u.grp1->isVisible())
            markTrail(*form, QPoint(10, 20), QPoint(30, 40));
        typeInto(u.Edit_OBNO, c.seqNo);
        // Magnitudes may have blanks on both sides and may be negative. The upper limit is
        // exclusive: 199.9 is stored, 200 is refused.
        typeInto(u.EditOBMAG, c.magnitude);
        typeInto(u.EditOBTAIL, c.trail);
        // Hours run from 0 to 23, and an empty field counts as an error, not as 0. "-0" reads as 0
        // and is stored as "00".
        typeInto(u.EditOBHOUR, c.hour);
        typeInto(u.EditOBMIN, c.minute);
        typeInto(u.EditOBSEC, c.second);
        QTest::mouseClick(u.btn1, Qt::LeftButton);
        const std::string what = std::string(c.seqNo) + "|" + c.magnitude + "|" + c.trail + "|" + c.hour + "|" + c.minute + "|" + c.second;
        EXPECT_EQ(form->StatusText(), c.message) << what;
        const QList<QStringList> rows = storedRows(folder);
        if (!c.storedNo) {
            // A refusal must neither add a row nor touch what was typed.
            EXPECT_EQ(rows.size(), stored) << what;
            EXPECT_TRUE(u.grp1->isVisible()) << what;
            EXPECT_EQ(u.EditOBMAG->text(), c.magnitude) << "fields keep what the user typed";
            continue;
        }
        // The count goes up before the comparison, so each accepted case must add exactly one row.
        ASSERT_EQ(rows.size(), ++stored) << what;
        EXPECT_FALSE(u.grp1->isVisible()) << what;
        const QStringList &row = rows.last();
        EXPECT_EQ(row[0], c.storedNo) << what;
        // Single digits are padded: 1, 2 and 3 become "01:02:03".
        EXPECT_EQ(row[1], QString("2012-08-04 ") + c.storedTime) << what;
        EXPECT_EQ(row[3], c.storedMag) << what;
        // The last number is that of the latest save, not the highest so far: after 31, saving 5
        // makes it 5.
        EXPECT_EQ(form->LastSeqNo(), QString(c.storedNo).toInt()) << what;
    }
}

TEST(Save, StoresTheRowAsTheFieldsSayAndProposesTheNextNumber)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    markTrail(*form, QPoint(11, 22), QPoint(33, 44));
    EXPECT_EQ(u.Edit_OBNO->text(), "1");
    // Typing over the proposed 1 shows that the next proposal follows the stored number.
    typeInto(u.Edit_OBNO, "3");
    typeInto(u.EditOBHOUR, "23");
    typeInto(u.EditOBMIN, "59");
    typeInto(u.EditOBSEC, "59");
    u.cbb_color->setCurrentIndex(10);
    u.cbb1->setEditText("  Perseids ");
    u.MonthCalendar1->setSelectedDate(QDate(2013, 3, 21));
    // 21 March 2013 is the Persian new year's day of 1392.
    EXPECT_EQ(u.Label_PersianDate->text(), "1392/01/01");
    // A real click on a day of the month shown updates the label to the picked day.
    u.Label_PersianDate->setText("stale");
    // Qt gives the calendar's inner table this object name. The click goes to the table's viewport
    // when there is one, as mouse events of a scroll area do.
    QWidget *days = u.MonthCalendar1->findChild<QWidget *>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    QTest::mouseClick(days->findChild<QWidget *>("qt_scrollarea_viewport") ? days->findChild<QWidget *>("qt_scrollarea_viewport") : days,
                      Qt::LeftButton, Qt::NoModifier, QPoint(days->width() / 2, days->height() / 2));
    // Which day lies at the middle of the table depends on the layout, so the picked date is read
    // back instead of assumed.
    const QDate picked = u.MonthCalendar1->selectedDate();
    EXPECT_EQ(u.Label_PersianDate->text(), PersianDateText(picked.year(), picked.month(), picked.day()));
    // The comment is typed with blank lines and blanks around its two lines, to see what saving
    // trims.
    u.Memo1->setFocus();
    QTest::keyClicks(u.Memo1, "  ");
    QTest::keyClick(u.Memo1, Qt::Key_Return);
    QTest::keyClicks(u.Memo1, "  first line");
    QTest::keyClick(u.Memo1, Qt::Key_Return);
    QTest::keyClicks(u.Memo1, "second line  ");
    QTest::keyClick(u.Memo1, Qt::Key_Return);
    QTest::keyClicks(u.Memo1, " ");
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    EXPECT_EQ(form->StatusText(), "Saved Successfully.");
    const QList<QStringList> rows = storedRows(folder);
    ASSERT_EQ(rows.size(), 1);
    // The comment loses the blank space at both ends and joins its lines with a carriage return
    // and line feed, while the shower name keeps its blanks exactly as typed.
    EXPECT_EQ(rows[0], QStringList({"3", QString("%1 23:59:59").arg(u.MonthCalendar1->selectedDate().toString("yyyy-MM-dd")),
                                    "Orange", "0", "11", "22", "33", "44", "  Perseids ",
                                    "first line\r\nsecond line", u.Label_PersianDate->text(), "0"}));

    // 3 stored: the next opening proposes 4; Cancel proposes the same again.
    markTrail(*form, QPoint(53, 53), QPoint(63, 63));
    EXPECT_EQ(u.Edit_OBNO->text(), "4");
    QStringList names;
    for (int i = 0; i < u.cbb1->count(); ++i)
        names << u.cbb1->itemText(i);
    // The list is filled from the stored rows, so the name just saved is now offered.
    EXPECT_EQ(names, QStringList({"  Perseids "}));
    QTest::mouseClick(u.btn2, Qt::LeftButton);
    EXPECT_FALSE(u.grp1->isVisible());
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_EQ(form->DisplayedPixels()->pixel(53, 53), White) << "cancel erases the trail";
    // Cancel used up no number: 4 is proposed a second time and still only one row exists.
    markTrail(*form, QPoint(53, 53), QPoint(63, 63));
    EXPECT_EQ(u.Edit_OBNO->text(), "4");
    EXPECT_EQ(storedRows(folder).size(), 1);
}

TEST(Save, CommaDecimalSeparatorReadsOnlyTheComma)
{
    RegionalSettings comma;
    comma.decimalSeparator = u',';
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder, comma);
    auto &u = *form->ui();
    // The refused "2.5" leaves the panel open, and the second round types "2,5" into the same
    // entry.
    for (const auto &[text, message] : {std::pair{"2.5", "Error in Magnitude ... "}, {"2,5", "Saved Successfully."}}) {
        if (!u.grp1->isVisible())
            markTrail(*form, QPoint(10, 10), QPoint(20, 20));
        typeInto(u.EditOBMAG, text);
        typeInto(u.EditOBHOUR, "1");
        typeInto(u.EditOBMIN, "1");
        typeInto(u.EditOBSEC, "1");
        QTest::mouseClick(u.btn1, Qt::LeftButton);
        EXPECT_EQ(form->StatusText(), message) << text;
    }
    // The separator matters only for reading the field: the value comes back from the database
    // with a point.
    EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select ob_mag from OB_StarShow"), (QList<QStringList>{{"2.5"}}));
}

TEST(Save, DatabaseErrorKeepsThePanelOpenAndLogsTheError)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    markTrail(*form, QPoint(10, 10), QPoint(20, 20));
    typeInto(u.EditOBHOUR, "1");
    typeInto(u.EditOBMIN, "1");
    typeInto(u.EditOBSEC, "1");
    // Another program changed the table under us.
    {
        const QString name = "other";
        // A connection name of its own keeps this one apart from Qt's default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(folder.file("SkyDB.mdb"));
        ASSERT_TRUE(db.open());
        // SQLite looks through the views when a table is renamed, so these three are dropped
        // first.
        QSqlQuery(db).exec("drop view ShowAll");
        QSqlQuery(db).exec("drop view StarShow");
        QSqlQuery(db).exec("drop view Magnitude");
        ASSERT_TRUE(QSqlQuery(db).exec("alter table OB_StarShow rename to Old"));
        db.close();
    }
    // Comes after the block because the db object must be gone before its connection is removed;
    // Qt warns about a connection still in use.
    QSqlDatabase::removeDatabase("other");
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    EXPECT_TRUE(u.grp1->isVisible());
    EXPECT_EQ(u.EditOBHOUR->text(), "1");
    EXPECT_EQ(form->StatusText(), "Not saved: no such table: OB_StarShow") << "the failure on screen, not only in the log";
    // A failed save doesn't advance the last number.
    EXPECT_EQ(form->LastSeqNo(), 0);
    EXPECT_TRUE(form->Memo2Text().startsWith("no such table: OB_StarShow")) << form->Memo2Text().toStdString();
    // The log file holds the same text as the log on screen, in UTF-8.
    EXPECT_EQ(readFileBytes(folder.file("Exception.txt")), form->Memo2Text().toUtf8());
}

TEST(Entry, TabMovesOutOfTheCommentAndTypedNamesAddNoListItem)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // Qt reports a focus widget only for an active window, and the checks below depend on it.
    form->activateWindow();
    markTrail(*form, QPoint(10, 10), QPoint(20, 20));
    u.Memo1->setFocus();
    QTest::keyClicks(u.Memo1, "bright");
    // A plain text editor would by default put a tab character into the text.
    QTest::keyClick(u.Memo1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), u.btn1) << "Tab moves on to Save";
    u.Memo1->setFocus();
    // Qt delivers Shift+Tab as the key Backtab.
    QTest::keyClick(u.Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), u.Memo1) << "Shift+Tab moves back out";
    EXPECT_EQ(u.Memo1->toPlainText(), "bright");

    // The shower box's list comes only from the database.
    u.cbb1->setFocus();
    QTest::keyClicks(u.cbb1, "Orionids");
    // By default Return in an editable combo box adds the typed text to its list; here the count
    // must stay 0.
    QTest::keyClick(u.cbb1, Qt::Key_Return);
    EXPECT_EQ(u.cbb1->count(), 0);
    EXPECT_EQ(u.cbb1->currentText(), "Orionids");
}

TEST(Entry, CalendarStaysWithinYearsOneToNineThousandNineHundredNinetyNine)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    markTrail(*form, QPoint(10, 10), QPoint(20, 20));
    u.MonthCalendar1->setSelectedDate(QDate(1, 1, 15));
    QToolButton *previous = u.MonthCalendar1->findChild<QToolButton *>("qt_calendar_prevmonth");
    ASSERT_NE(previous, nullptr);
    // January of year 1 is the first month allowed, so going back three times must leave it shown.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(u.MonthCalendar1->yearShown(), 1);
    EXPECT_EQ(u.MonthCalendar1->monthShown(), 1);
    // A date before the first allowed day is moved into the range instead of being taken as it is.
    u.MonthCalendar1->setSelectedDate(QDate(-1, 12, 25));
    EXPECT_GE(u.MonthCalendar1->selectedDate(), QDate(1, 1, 1));
    // An empty time field would stop the save before the date is stored.
    for (const char *field : {"EditOBHOUR", "EditOBMIN", "EditOBSEC"})
        typeInto(form->findChild<QLineEdit *>(field), "1");
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    ASSERT_EQ(form->StatusText(), "Saved Successfully.");
    // The year is padded to four digits, so year 1 is stored as 0001.
    EXPECT_TRUE(storedRows(folder).at(0).at(1).startsWith("0001-01-")) << storedRows(folder).at(0).at(1).toStdString();

    u.MonthCalendar1->setSelectedDate(QDate(10000, 1, 1));
    EXPECT_LE(u.MonthCalendar1->selectedDate(), QDate(9999, 12, 31));
    QToolButton *next = u.MonthCalendar1->findChild<QToolButton *>("qt_calendar_nextmonth");
    u.MonthCalendar1->setSelectedDate(QDate(9999, 12, 31));
    // The same limit at the other end: December 9999 has no next month.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(u.MonthCalendar1->yearShown(), 9999);
    EXPECT_EQ(u.MonthCalendar1->monthShown(), 12);
}

TEST(Marking, WithoutAChartTheTrailIsMarkedAndThePanelOpens)
{
    ProgramFolder folder(100, 100, true, false); // start-up stops before the chart is loaded
    auto form = openWindow(folder);
    // There is no image to draw on, yet both points must be recorded and the panel must open as
    // usual.
    ASSERT_EQ(form->DisplayedPixels(), nullptr);
    doubleClickChart(*form, QPoint(5, 5));
    EXPECT_EQ(form->StatusText(), "Please Set End Position ...");
    doubleClickChart(*form, QPoint(30, 40));
    EXPECT_EQ(form->StatusText(), "Position Set Successfully.");
    EXPECT_TRUE(form->ui()->grp1->isVisible());
    EXPECT_EQ(form->TrailStart(), QPoint(5, 5));
    EXPECT_EQ(form->TrailEnd(), QPoint(30, 40));
    // Marking without a chart isn't logged as an error.
    EXPECT_FALSE(form->Memo2Text().contains("No chart")) << form->Memo2Text().toStdString();
}

TEST(Save, ADatabaseThatBecameWritableOrWasReplacedSavesAgain)
{
    ProgramFolder folder(300, 200);
    const QString db = folder.file("SkyDB.mdb");
    // Read-only when the program opens it: its handle starts read-only.
    auto readOnly = std::make_unique<ReadOnlyFolder>(db);
    if (!readOnly->done())
        GTEST_SKIP() << "cannot make the file read-only here";
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // Marks, fills in the time and saves, then returns the status. The text is read before Cancel,
    // which empties it, and Cancel closes a panel left open so that the next call can mark again.
    auto save = [&] {
        markTrail(*form, QPoint(10, 10), QPoint(20, 20));
        for (const char *field : {"EditOBHOUR", "EditOBMIN", "EditOBSEC"})
            typeInto(form->findChild<QLineEdit *>(field), "1");
        QTest::mouseClick(u.btn1, Qt::LeftButton);
        const QString status = form->StatusText();
        if (u.grp1->isVisible())
            QTest::mouseClick(u.btn2, Qt::LeftButton);
        return status;
    };
    EXPECT_NE(save(), "Saved Successfully.");
    EXPECT_FALSE(form->Memo2Text().isEmpty());
    // Ends the write protection while the same window stays open, so the save below must get past
    // the handle opened read-only.
    readOnly.reset();
    EXPECT_EQ(save(), "Saved Successfully.") << form->Memo2Text().toStdString();
    EXPECT_EQ(queryRows(db, "select count(*) from OB_StarShow"), (QList<QStringList>{{"1"}}));

    // Replaced by another database file while the program runs.
    ASSERT_TRUE(QFile::remove(db));
    // On Unix a handle opened earlier still points to the deleted file, and a row written through
    // it would be lost with that file.
    CreateObservationDatabase(db);
    const QString first = save(); // may find the old handle stale, but must not lose the row
    EXPECT_EQ(save(), "Saved Successfully.") << form->Memo2Text().toStdString();
    // The first save may fail, but only if it says so: the new file must hold two rows if it
    // reported success and one if not. A success written to the old file would leave the count one
    // short.
    const int saved = 1 + (first == "Saved Successfully.");
    EXPECT_EQ(queryRows(db, "select count(*) from OB_StarShow").at(0).at(0).toInt(), saved);
}

TEST(Save, AReadOnlyFolderIsNamedInTheError)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // SQLite creates its journal beside the database, so a folder without write permission blocks
    // the save. Declared after folder, this object is destroyed first and the protection ends
    // before the folder goes.
    ReadOnlyFolder readOnly(folder.path());
    if (!readOnly.done())
        GTEST_SKIP() << "cannot make the folder read-only here";
    markTrail(*form, QPoint(10, 10), QPoint(20, 20));
    for (const char *field : {"EditOBHOUR", "EditOBMIN", "EditOBSEC"})
        typeInto(form->findChild<QLineEdit *>(field), "1");
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    EXPECT_TRUE(u.grp1->isVisible());
    // The log must give the folder's full path, written with the platform's own separators.
    EXPECT_TRUE(form->Memo2Text().contains(QDir::toNativeSeparators(QFileInfo(folder.file("SkyDB.mdb")).absolutePath())))
        << form->Memo2Text().toStdString();
    // On screen too, not only in the log behind the search panel.
    EXPECT_TRUE(form->StatusText().startsWith("Not saved: ")) << form->StatusText().toStdString();
}

// Once SQLite has called the file damaged, nothing more is written into it, and the observer is
// told how to get the readable rows out.
TEST(Save, ADamagedDatabaseTakesNoNewRows)
{
    ProgramFolder folder(400, 300);
    const QString db = folder.file("SkyDB.mdb");
    {
        QSqlDatabase fill = QSqlDatabase::addDatabase("QSQLITE", "fill");
        fill.setDatabaseName(db);
        ASSERT_TRUE(fill.open());
        // One transaction for all 2000 rows avoids a separate disk write for each insert.
        fill.transaction();
        QSqlQuery q(fill);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_comment) values "
                                              "(%1, '2025-12-14 01:00:00', 'Red', '%2')")
                                   .arg(i)
                                   .arg(QString(60, u'c'))));
        fill.commit();
    }
    // The connection is closed before the file's bytes are changed directly, so nothing it holds
    // is written later.
    QSqlDatabase::removeDatabase("fill");
    // The table's leaf pages at the end of the file get a page type SQLite knows is wrong.
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Counts pages of 4096 bytes, SQLite's default size.
    const qint64 pages = file.size() / 4096;
    // Hits five pages and spares the last: with 60 pages, those at index 54 to 58. A page's type
    // is its first byte, so overwriting the first 8 is enough. The start of the file stays intact,
    // and the database still opens.
    for (qint64 page = pages - 6; page < pages - 1; ++page) {
        file.seek(page * 4096);
        file.write(QByteArray(8, '\x77'));
    }
    file.close();
    // Taken after the damage and before the window opens, so the last check also covers writes
    // made by opening and searching.
    const QByteArray damaged = readFileBytes(db);

    auto form = openWindow(folder);
    auto &u = *form->ui();
    triggerMenuCommand(*form, "Search1");
    u.cbb_Query->setEditText("ShowAll");
    // Listing all observations reads the damaged pages. The save below is refused because this
    // search has already met the error.
    QTest::mouseClick(u.btn3, Qt::LeftButton);
    ASSERT_TRUE(form->Memo2Text().contains("malformed")) << form->Memo2Text().left(300).toStdString();
    QTest::mouseClick(u.btn4, Qt::LeftButton);
    markAndSave(*form, QPoint(100, 120), QPoint(300, 200));
    EXPECT_TRUE(form->StatusText().startsWith("Not saved: The database")) << form->StatusText().toStdString();
    EXPECT_TRUE(form->Memo2Text().contains("is damaged")) << form->Memo2Text().toStdString();
    // The log names the command that copies the readable rows out.
    EXPECT_TRUE(form->Memo2Text().contains("vellumsky-tool copy"));
    EXPECT_TRUE(u.grp1->isVisible()) << "the entry stays as typed";
    EXPECT_EQ(readFileBytes(db), damaged) << "nothing written into the damaged file";
}
