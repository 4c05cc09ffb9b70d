/*
 * Drives the real main window through GoogleTest and QTest and compares what it shows with literal
 * pixel positions, texts and file contents. Most tests build a ProgramFolder holding a chart and a
 * database, call openWindow on it, act through clicks, keys, menu commands or direct calls, and
 * then read the result back from widgets, from Exception.txt or by querying the database. The
 * numbers hang together: a 992 x 666 window leaves a chart view of 988 x 643 inside, and the
 * centring, pan limits and resize checks derive from that. Some tests write to QSettings, which
 * outlives a window, so they remove their keys before they end.
 */
#include "app/exception_log.h"
#include "app/memo_view.h"
#include "calendar/persian_date.h"
#include "support/jet_writer.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QSettings>
#include <QScopeGuard>
#include <QLabel>
#include "app/chart_image.h"
#include <QWheelEvent>
#include <QMouseEvent>
#include <cmath>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Searches the whole object tree below the form, so a control inside a panel is found by its
// object name alone. The result is null when no widget has that name; the first table in the
// layout test asserts on it, while later uses dereference it directly.
QWidget *control(TForm1 &form, const char *name) { return form.findChild<QWidget *>(QLatin1String(name)); }

} // namespace

TEST(Layout, EveryControlHasItsPlaceAndSettings)
{
    // Without arguments the folder uses its default chart, which is enough here because the checks
    // concern the controls and not the chart's own size or position.
    ProgramFolder folder;
    auto form = openWindow(folder);
    EXPECT_EQ(form->windowTitle(), "Vellumsky ");
    EXPECT_EQ(form->size(), QSize(992, 666));
    EXPECT_EQ(form->minimumSize(), QSize(992, 666)) << "it grows, never below its form";
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->windowIcon().isNull());

    // One row describes one widget. A null text means the widget has no text to compare, which is
    // different from "", where the text must be empty. Trailing blanks count, as in "Donation ".
    const struct {
        const char *name, *kind;
        QRect geometry; // in the containing control's client coordinates
        const char *text;
        bool visible;
    } controls[] = {
        {"ScrollBox1", "QFrame", {0, 0, 992, 647}, nullptr, true},
        {"stat1", "QStatusBar", {0, 647, 992, 19}, nullptr, true},
        {"grp1", "QGroupBox", {776, 8, 201, 409}, "", false},
        {"grp2", "QGroupBox", {16, 432, 361, 201}, "", false},
        {"grpDonation", "QGroupBox", {16, 16, 329, 89}, "Donation ", false},
        {"Edit_OBNO", "QLineEdit", {8, 24, 49, 21}, "0", true},
        {"EditOBMAG", "QLineEdit", {64, 24, 33, 21}, "0", true},
        {"cbb_color", "QComboBox", {104, 24, 81, 21}, "White", true},
        {"EditOBHOUR", "QLineEdit", {8, 64, 25, 21}, "88", true},
        {"EditOBMIN", "QLineEdit", {35, 64, 25, 21}, "88", true},
        {"EditOBSEC", "QLineEdit", {61, 64, 25, 21}, "88", true},
        {"EditOBTAIL", "QLineEdit", {120, 64, 25, 21}, "0", true},
        {"cbb1", "QComboBox", {8, 112, 177, 21}, "", true},
        {"Memo1", "QPlainTextEdit", {8, 312, 185, 57}, "", true},
        {"btn1", "QPushButton", {8, 376, 89, 25}, "Save", true},
        {"btn2", "QPushButton", {97, 376, 89, 25}, "Cancel", true},
        {"cbb_Query", "QComboBox", {16, 13, 153, 21}, "", true},
        {"CheckBox_Color", "QCheckBox", {176, 16, 73, 17}, "RealColor", true},
        {"CheckBox_NO", "QCheckBox", {248, 16, 57, 17}, "Seq No", true},
        {"Shape2", "QFrame", {328, 16, 15, 15}, nullptr, true},
        {"Memo2", "MemoView", {16, 40, 329, 121}, "", true},
        {"btn3", "QPushButton", {165, 164, 89, 25}, "Search", true},
        {"btn4", "QPushButton", {256, 164, 89, 25}, "Cancel", true},
        {"Edit1", "QLineEdit", {40, 40, 233, 21}, VELLUMSKY_DONATION_ADDRESS, true},
    };
    for (const auto &c : controls) {
        QWidget *w = control(*form, c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_TRUE(w->inherits(c.kind)) << c.name;
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        // The panels start hidden, so isVisible() would be false for the controls inside them.
        // isVisibleTo(parent) asks instead whether the control would show once its panel does,
        // which is why Edit_OBNO is listed as visible although grp1 is not.
        EXPECT_EQ(w->isVisibleTo(w->parentWidget()), c.visible) << c.name;
        if (!c.text)
            continue;
        QString actual;
        // The text lives behind a different getter in different widget classes, so the first cast
        // that succeeds picks it. QAbstractButton covers both push buttons and check boxes. A new
        // kind of widget in the table needs its own branch, otherwise actual stays empty.
        if (auto *e = qobject_cast<QLineEdit *>(w)) actual = e->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w)) actual = b->text();
        else if (auto *cb = qobject_cast<QComboBox *>(w)) actual = cb->currentText();
        else if (auto *g = qobject_cast<QGroupBox *>(w)) actual = g->title();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) actual = m->toPlainText();
        else if (auto *v = qobject_cast<MemoView *>(w)) actual = v->text();
        EXPECT_EQ(actual, QString::fromUtf8(c.text)) << c.name;
    }
    // The calendar sizes itself to one month, and so fits the entry panel's width.
    QWidget *calendar = control(*form, "MonthCalendar1");
    EXPECT_EQ(calendar->pos(), QPoint(8, 144));
    // The calendar's size depends on font and style, so it is compared with its own size hint and
    // not with fixed numbers.
    EXPECT_EQ(calendar->size(), calendar->minimumSizeHint());
    // The calendar starts 8 pixels in, and 15 is those 8 plus 7 left free on the right: in a panel
    // 201 wide it may be at most 186 wide.
    EXPECT_LE(calendar->width() + 15, 201);
    // The chart view's client area is 988 x 643 inside its 2-pixel edge.
    EXPECT_EQ(form->ui()->ScrollBox1->contentsRect(), QRect(2, 2, 988, 643));
    EXPECT_EQ(form->ui()->ScrollBox1Client->geometry(), QRect(2, 2, 988, 643));

    const struct {
        const char *name, *caption, *hint;
    } labels[] = {{"Label2", "NO", ""}, {"Label3", "Mag", ""}, {"Label7", "Color", ""}, {"Label8", "HH", ""},
                  {"Label9", "MM", ""}, {"Label10", "SS", ""}, {"Label4", "Trail", ""},
                  {"Label11", "StarShow Name ", ""}, {"Label12", "Comment", ""}, {"Label1", "BitCoin Address :", ""}};
    // Labels are looked up as QLabel directly, so a widget of another class with the right name
    // fails the null check. Captions are compared exactly, including the blank that ends "StarShow
    // Name ".
    for (const auto &l : labels) {
        auto *label = form->findChild<QLabel *>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.caption) << l.name;
    }
    const struct {
        const char *name, *hint;
    } hints[] = {{"Edit_OBNO", "Seq No"}, {"EditOBMAG", "Magnitude"}, {"EditOBHOUR", "Hour"}, {"EditOBMIN", "Minute"},
                 {"EditOBSEC", "Second"}, {"cbb1", "StarShow Name"}, {"Memo1", "Extra"},
                 {"Label_PersianDate", "Persian Date"}};
    for (const auto &h : hints)
        EXPECT_EQ(control(*form, h.name)->toolTip(), h.hint) << h.name;
    for (const char *name : {"EditOBHOUR", "EditOBMIN", "EditOBSEC"})
        EXPECT_EQ(qobject_cast<QLineEdit *>(control(*form, name))->maxLength(), 2) << name;

    QStringList colours;
    for (int i = 0; i < form->ui()->cbb_color->count(); ++i)
        colours << form->ui()->cbb_color->itemText(i);
    EXPECT_EQ(colours, QStringList({"White", "Yellow", "Blue", "Red", "Green", "Lime", "Teal", "Navy", "Aqua",
                                    "Purple", "Orange", "Silver", "Gray", "Maroon", "Fuchsia"}));
    EXPECT_FALSE(form->ui()->cbb_color->isEditable());
    EXPECT_TRUE(form->ui()->cbb1->isEditable());
    QStringList queries;
    for (int i = 0; i < form->ui()->cbb_Query->count(); ++i)
        queries << form->ui()->cbb_Query->itemText(i);
    EXPECT_EQ(queries, QStringList({"ShowAll", "StarShow", "Magnitude", ""}));
    EXPECT_TRUE(form->ui()->Edit1->isReadOnly());

    // Flattens the menu into "name=text" strings, with "-" for a separator, so that a single
    // comparison pins the order, the object names and the captions. The object names matter
    // because other tests trigger commands by them.
    QStringList menu;
    for (QAction *a : form->PopupMenu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + u'=' + a->text());
    // The ten items as they always were, then the Sky submenu after a separator.
    EXPECT_EQ(menu, QStringList({"Center1=Center", "CancelDraw1=Cancel Draw", "Clear1=Clear", "SaveImage1=Save Image",
                                 "-", "Search1=Search", "-", "Donate1=Donate", "Help1=Blog", "About1=About", "-",
                                 "Sky1=Sky"}));

    // Tab order inside each panel: the controls come in this order along the focus chain.
    for (const QStringList &order :
         {QStringList{"Edit_OBNO", "EditOBMAG", "cbb_color", "EditOBHOUR", "EditOBMIN", "EditOBSEC", "EditOBTAIL",
                      "cbb1", "MonthCalendar1", "Memo1", "btn1", "btn2"},
          QStringList{"btn3", "btn4", "CheckBox_Color", "CheckBox_NO", "Memo2", "cbb_Query"}}) {
        // Starts at the first control of the panel, which therefore counts as found already.
        QWidget *w = control(*form, order.first().toLatin1().constData());
        int found = 1;
        // Only the next expected name advances the count, so other widgets may stand between two
        // expected ones. The focus chain is a ring without an end; the limit of 200 steps stops
        // the walk when a name does not turn up.
        for (int steps = 0; steps < 200 && found < order.size(); ++steps) {
            w = w->nextInFocusChain();
            if (w->objectName() == order[found])
                ++found;
        }
        EXPECT_EQ(found, order.size()) << order.join(' ').toStdString();
    }

    // Overlap order: donation above search above entry panel.
    const QObjectList order = form->ui()->ScrollBox1Client->children();
    // Qt paints sibling widgets in the order of the children list, later ones on top, so a larger
    // index means nearer to the user.
    EXPECT_LT(order.indexOf(form->ui()->grp1), order.indexOf(form->ui()->grp2));
    EXPECT_LT(order.indexOf(form->ui()->grp2), order.indexOf(form->ui()->grpDonation));
    EXPECT_EQ(form->findChild<QLabel *>("stat1Panel1")->text(), "Torvane");
    EXPECT_EQ(form->findChild<QLabel *>("stat1Panel0")->width(), 910);
    EXPECT_EQ(form->findChild<QLabel *>("stat1Panel0")->x(), 0);
    EXPECT_EQ(form->findChild<QLabel *>("stat1Panel1")->x(), 910) << "panel 1 follows panel 0's 910 pixels";
    EXPECT_EQ(form->findChild<QLabel *>("stat1Panel1")->width(), 50);
}

TEST(Layout, PanelBackgroundsAreWhiteAndTheLayoutFontsAreLoaded)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    // The panels are hidden after start-up and have to be shown before their look is checked.
    u.grp1->show();
    u.grp2->show();
    u.grpDonation->show();
    // The points are in the widget's own logical coordinates and must lie on bare background;
    // moving a control over one of them would make the test read that control's pixels.
    const struct {
        QWidget *widget;
        QPoint at;
    } spots[] = {{u.grp1, QPoint(150, 100)}, {u.grp2, QPoint(200, 192)}, {u.grpDonation, QPoint(300, 75)},
                 {u.Memo2, QPoint(150, 60)}};
    for (const auto &spot : spots) {
        const QImage image = spot.widget->grab().toImage();
        // grab() returns an image in device pixels. On a screen with ratio 2 the logical point
        // (150, 100) is pixel (300, 200), so the point is scaled before it is read.
        const QPoint at = spot.at * image.devicePixelRatio();
        EXPECT_EQ(QColor(image.pixel(at)), QColor(Qt::white)) << spot.widget->objectName().toStdString();
    }
    // The font families are checked only where this Tahoma file is installed, so a machine without
    // it still runs the background checks above.
    if (QFileInfo::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(QFontInfo(u.btn1->font()).family(), "Tahoma");
        EXPECT_EQ(QFontInfo(form->font()).family(), "MS Sans Serif");
        // "Seq No" fits its 57-pixel box beside the check mark.
        EXPECT_LE(QFontMetrics(u.CheckBox_NO->font()).horizontalAdvance(u.CheckBox_NO->text()) + 20, 57);
    }
}

TEST(StartUp, NormalStartShowsTheCentredChartAndToday)
{
    // The chart is larger than the 988 x 643 view in both directions and has odd sides, so the
    // test also fixes how halves are rounded.
    ProgramFolder folder(1001, 801);
    auto form = openWindow(folder);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_EQ(form->ui()->MonthCalendar1->selectedDate(), today);
    EXPECT_EQ(form->ui()->Label_PersianDate->text(), PersianDateText(today.year(), today.month(), today.day()));
    // The chart is centred on (496, 323), half of the scroll box's outer 992 x 647 with the
    // fraction dropped. Half of 1001 x 801 is (500, 400), which gives 496 - 500 = -4 and 323 - 400
    // = -77.
    EXPECT_EQ(form->ui()->Image1->geometry(), QRect(-4, -77, 1001, 801));
    // The limit is the view's inner size less the chart's: 988 - 1001 = -13. At that position the
    // chart's right edge meets the right edge of the view.
    EXPECT_EQ(form->MinImageLeft(), 988 - 1001);
    EXPECT_EQ(form->MinImageTop(), 643 - 801);
    EXPECT_EQ(form->MarkerColor(), clRed);
    EXPECT_TRUE(form->Store().IsOpen());
    EXPECT_EQ(form->DisplayedBitmap()->format.bitsPerPixel, 24) << "the file as read, in its own format";
    // The clean chart is held at 32 bits while the displayed one is still the 24-bit file; the
    // Clear command later replaces the displayed bitmap with the 32-bit form.
    EXPECT_EQ(form->CleanChart().format.bitsPerPixel, 32);
    EXPECT_FALSE(QFile::exists(folder.file("Exception.txt")));
    // Centred when first shown only: moved, it is shown again where it was put.
    form->hide();
    form->move(20, 30);
    form->show();
    EXPECT_EQ(form->pos(), QPoint(20, 30));
}

TEST(StartUp, SmallChartIsCentredAtAPositivePlace)
{
    ProgramFolder folder(400, 300);
    auto form = openWindow(folder);
    // The same centre (496, 323) applies to a chart smaller than the view, and the result is
    // positive: 496 - 200 = 296 and 323 - 150 = 173.
    EXPECT_EQ(form->ui()->Image1->pos(), QPoint(496 - 200, 323 - 150));
    // The limit is not clamped at zero. For a 400 x 300 chart it comes out positive: 988 - 400 =
    // 588 and 643 - 300 = 343.
    EXPECT_EQ(form->MinImageLeft(), 588);
    EXPECT_EQ(form->MinImageTop(), 343);
}

TEST(StartUp, MissingFilesStopStartUpWithTheirMessage)
{
    {
        // The third argument decides whether the chart exists and the fourth whether the database
        // does. With both missing the message names the chart, so the chart is checked first.
        ProgramFolder folder(100, 100, false, false);
        auto form = openWindow(folder);
        EXPECT_EQ(form->StatusText(), "SkyChart.BMP : Not Exist");
    }
    // Here the chart exists and only the database is missing. No pixels are displayed even so,
    // which shows that start-up stops before it loads the chart.
    ProgramFolder folder(100, 100, true, false);
    auto form = openWindow(folder);
    EXPECT_EQ(form->StatusText(), "SkyDB.MDB : Not Exist");
    EXPECT_EQ(form->DisplayedPixels(), nullptr);
    // The values from here to the marker colour are the form's state before start-up fills it in:
    // the image's initial rectangle, the placeholder date, a fixed calendar day and colour 0. They
    // show that none of the later start-up steps ran.
    EXPECT_EQ(form->ui()->Image1->geometry(), QRect(-8, 0, 105, 105));
    EXPECT_EQ(form->ui()->Label_PersianDate->text(), "8888/88/88");
    EXPECT_EQ(form->ui()->MonthCalendar1->selectedDate(), QDate(2012, 8, 4));
    EXPECT_EQ(form->MarkerColor(), 0u);
    EXPECT_FALSE(form->Store().IsOpen());
    EXPECT_FALSE(QFile::exists(folder.file("SkyDB.mdb"))) << "nothing creates the missing database";

    // The commands stay usable without a chart: they do nothing or log a clear error.
    for (QAction *a : form->PopupMenu()->actions())
        if (a->objectName() != "Help1" && a->objectName() != "SaveImage1")
            a->trigger();
    // The memo must still be empty after the loop, so none of the commands triggered there logged
    // an error. SaveImage1 is left out of the loop because it does log one, and is checked on its
    // own below.
    EXPECT_EQ(form->Memo2Text(), "");
    // The two panels are open because the loop triggered Search and Donate, which work without a
    // chart or a database.
    EXPECT_TRUE(form->ui()->grp2->isVisible() && form->ui()->grpDonation->isVisible());
    triggerMenuCommand(*form, "SaveImage1");
    EXPECT_TRUE(form->Memo2Text().startsWith("No chart is loaded\r\n")) << form->Memo2Text().toStdString();
    EXPECT_FALSE(QFile::exists(folder.file("Export.bmp")));
}

TEST(StartUp, AJetDatabaseInPlaceOfTheDatabaseIsNamedAndLeftAlone)
{
    ProgramFolder folder(200, 150);
    // Builds a small but genuine Jet file that contains the expected table name, so it is the file
    // format that is refused and not a missing table.
    const QByteArray jet = Jet::WriteJet4({Jet::Table{"OB_StarShow", {{"ob_id", Jet::Long, 0, true}, {"ob_no", Jet::Long}}, {{1, 7}}}});
    // Overwrites the database the folder came with; this must happen before openWindow, which
    // reads the file during start-up.
    writeFileBytes(folder.file("SkyDB.mdb"), jet);
    auto form = openWindow(folder);
    const QString said = "SkyDB.mdb is a Jet database: import it with vellumsky-tool import-jet";
    EXPECT_TRUE(form->StatusText().startsWith(said)) << form->StatusText().toStdString();
    // The status gives the complete import command with a source and a target name, so the text
    // has to keep both file names in this order.
    EXPECT_TRUE(form->StatusText().contains("vellumsky-tool import-jet SkyDB-jet.mdb SkyDB.mdb")) << form->StatusText().toStdString();
    EXPECT_TRUE(QString::fromUtf8(readFileBytes(folder.file("Exception.txt"))).contains(said));
    EXPECT_FALSE(form->Store().IsOpen()) << "nothing was opened";
    EXPECT_NE(form->DisplayedPixels(), nullptr) << "the chart is shown all the same";
    // The comparison is byte for byte, so even a changed header or an added page would fail it.
    EXPECT_EQ(readFileBytes(folder.file("SkyDB.mdb")), jet) << "the file is left as it is";
}

TEST(StartUp, BadFilesGoToTheExceptionLogAndTheWindowStillOpens)
{
    // A row spoils either the chart or the database and leaves the other good. The bytes are C
    // strings turned into a QByteArray, which ends at the first zero byte, so the truncated chart
    // is a file of three bytes.
    const struct {
        const char *what;
        const char *chartBytes;  // nullptr: a good chart
        const char *dbBytes;     // nullptr: a good database
        const char *message;
        bool chartLoaded;
    } cases[] = {
        {"chart that is no bitmap", "hello, world", nullptr, "Bitmap image is not valid", false},
        {"truncated chart", "BM\x36\0\0\0", nullptr, "Bitmap image is not valid", false},
        {"database that is no database", nullptr, "this is not an SQLite file, just some text to fill a page ....",
         "file is not a database", true},
        {"empty database file", nullptr, "", "\"", true},
    };
    for (const auto &c : cases) {
        ProgramFolder folder(300, 200);
        if (c.chartBytes)
            writeFileBytes(folder.file("SkyChart.BMP"), QByteArray(c.chartBytes));
        if (c.dbBytes)
            writeFileBytes(folder.file("SkyDB.mdb"), QByteArray(c.dbBytes));
        // SQLite accepts a file of zero length as a valid database without tables. The error is
        // therefore about the missing table and not about the file format, so this case has its
        // own checks and skips the common ones.
        if (c.dbBytes && !*c.dbBytes) {
            auto form = openWindow(folder);
            EXPECT_TRUE(form->Memo2Text().contains("holds no table OB_StarShow")) << form->Memo2Text().toStdString();
            EXPECT_FALSE(form->Store().IsOpen());
            continue;
        }
        auto form = openWindow(folder);
        EXPECT_TRUE(form->isVisible()) << c.what;
        EXPECT_TRUE(form->Memo2Text().startsWith(QString(c.message) + "\r\n")) << c.what << ": " << form->Memo2Text().toStdString();
        // The memo and the log must hold the same text, line breaks and time included. Comparing
        // them with each other avoids having to know the time at which the error was logged.
        EXPECT_EQ(readFileBytes(folder.file("Exception.txt")), form->Memo2Text().toUtf8()) << c.what;
        // An error is written to Memo2 without opening the panel that contains it.
        EXPECT_FALSE(form->ui()->grp2->isVisible()) << c.what;
        EXPECT_EQ(form->DisplayedPixels() != nullptr, c.chartLoaded) << c.what;
        // This shows the order of start-up: chart, then state reset, then database. A bad chart
        // leaves the marker colour at 0, whereas a bad database comes too late to prevent clRed.
        EXPECT_EQ(form->MarkerColor(), c.chartLoaded ? clRed : 0u) << c.what << ": the state reset runs only after the chart";
        EXPECT_FALSE(form->Store().IsOpen()) << c.what;
    }
}

TEST(ExceptionLog, MemoTextFollowsTheLineBreakRules)
{
    // Fixed settings keep the result independent of the machine's locale. The "/" in the date
    // format stands for the date separator, which is "-" here, so the date appears as 2026-12-16;
    // "nn" is minutes.
    RegionalSettings s;
    s.shortDateFormat = "yyyy/mm/dd";
    s.dateSeparator = "-";
    s.longTimeFormat = "hh:nn:ss";
    const DateTimeValue at{QDate(2026, 12, 16), QTime(21, 5, 4)};
    // Half a second past midnight still counts as midnight: the time is dropped and only the date
    // is written. One full second later the time appears as 00:00:01.
    const DateTimeValue midnight{QDate(2026, 12, 16), QTime(0, 0, 0, 500)};
    const DateTimeValue oneSecond{QDate(2026, 12, 16), QTime(0, 0, 1)};
    // Any of the three line break styles inside a message becomes CR LF, and the time follows on a
    // line of its own. A message that is empty or ends in a break gives text that ends in a break
    // after the time; otherwise the time is the last thing written, with nothing after it.
    const struct {
        QString message;
        DateTimeValue when;
        QString text;
    } cases[] = {
        {"Disk full", at, "Disk full\r\n2026-12-16 21:05:04"},
        {"Disk full\n", at, "Disk full\r\n2026-12-16 21:05:04\r\n"},
        {"", at, "2026-12-16 21:05:04\r\n"},
        {"a\nb\rc\r\nd", at, "a\r\nb\r\nc\r\nd\r\n2026-12-16 21:05:04"},
        {"x", midnight, "x\r\n2026-12-16"},
        {"x", oneSecond, "x\r\n2026-12-16 00:00:01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExceptionLogText(c.message, c.when, s), c.text) << c.message.toStdString();
}

TEST(ExceptionLog, LatestErrorReplacesMemoAndFile)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    // Text typed into the query box is used as a table name by Search, so an unknown name is an
    // easy way to get a genuine database error through the normal handler.
    form->ui()->cbb_Query->setEditText("NoSuchTable");
    QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
    EXPECT_TRUE(form->Memo2Text().startsWith("no such table: NoSuchTable\r\n")) << form->Memo2Text().toStdString();
    form->ApplicationEvents1Exception("second\nerror");
    // The second error must stand at the very start of the memo, so the text of the first one was
    // replaced and not added to. The lone line feed in the message has become CR LF.
    EXPECT_TRUE(form->Memo2Text().startsWith("second\r\nerror\r\n"));
    EXPECT_EQ(readFileBytes(folder.file("Exception.txt")), form->Memo2Text().toUtf8());
    EXPECT_FALSE(form->ui()->grp2->isVisible());
    EXPECT_EQ(form->StatusText(), "");

    // The silent kind of error cancels the handler and is never logged.
    const QString before = form->Memo2Text();
    // guard has to catch SilentAbort itself, since an exception that escaped would fail the test
    // here. The memo is compared as a whole, so not even a new time line may appear.
    form->guard([] { throw SilentAbort(); });
    EXPECT_EQ(form->Memo2Text(), before);

    // When the log file cannot be written, the memo keeps the text and the program goes on.
    QFile::remove(folder.file("Exception.txt"));
    // A folder under the log's name makes opening the file for writing fail whatever the user's
    // permissions are, so this check also works for root.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Exception.txt"));
    form->ApplicationEvents1Exception("third");
    EXPECT_TRUE(form->Memo2Text().startsWith("third\r\n"));
}

TEST(ExceptionLog, ReadOnlyProgramFolderKeepsTheMemoAndReportsOnStandardError)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    const QString path = folder.path();
    // Held through a pointer so that the read-only state can be ended at a chosen moment further
    // down, while the window and the folder are still in use.
    auto readOnly = std::make_unique<ReadOnlyFolder>(path);
    if (!readOnly->done())
        GTEST_SKIP() << "cannot make the folder read-only here";

    // Standard error goes to a file while the error is logged.
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    // The sequence matters: flush what is pending, keep a duplicate of the real standard error,
    // then redirect. Without the flush, earlier buffered text could end up in the captured file.
    // No ASSERT may stand before the restoring dup2, because its early return would leave standard
    // error redirected for the tests that follow.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(captured.handle(), STDERR_FILENO);
    form->ApplicationEvents1Exception("disk trouble");
    // Flushed again before the descriptor is put back, so that text still buffered reaches the
    // captured file and not the real standard error.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    readOnly.reset();

    EXPECT_TRUE(form->Memo2Text().startsWith("disk trouble\r\n"));
    EXPECT_FALSE(QFile::exists(folder.file("Exception.txt")));
    // The redirected descriptor shares its file position with the temporary file, and that
    // position stands at the end after the writes, so it is rewound before reading.
    captured.seek(0);
    const QByteArray written = captured.readAll();
    EXPECT_TRUE(written.contains("Cannot create file")) << "the failed write is reported on standard error";
    EXPECT_TRUE(written.contains("disk trouble")) << "and so is the error it was logging";
    EXPECT_TRUE(form->isVisible());
}

TEST(ChartView, DraggingKeepsStrictlyWithinItsLimits)
{
    ProgramFolder folder(1001, 801); // limits: left -13 .. 0, top -158 .. 0
    auto form = openWindow(folder);
    ChartImage *image = form->ui()->Image1;
    ASSERT_EQ(image->pos(), QPoint(-4, -77));

    // The press sets the anchor at (500, 400) in image coordinates, and a move shifts the image by
    // pointer minus anchor. For (497, 390) that is (-3, -10), which takes (-4, -77) to (-7, -87).
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    QTest::mouseMove(image, QPoint(497, 390));
    EXPECT_EQ(image->pos(), QPoint(-7, -87));
    // The grabbed point stays under the pointer: positions are relative to the moved image.
    QTest::mouseMove(image, QPoint(500 + 6, 400 + 0)); // would give left -1: allowed
    EXPECT_EQ(image->pos(), QPoint(-1, -87));
    // The two directions are judged separately: a step that would touch a limit is dropped for
    // that direction and the other still moves. Here left would be -1 + 1 = 0 and stays, while top
    // goes from -87 to -37.
    QTest::mouseMove(image, QPoint(501, 400 + 50)); // left would reach 0: stays; top moves on
    EXPECT_EQ(image->pos(), QPoint(-1, -37));
    QTest::mouseMove(image, QPoint(500 - 12, 400 - 100)); // left -13 is the limit itself: stays
    EXPECT_EQ(image->pos(), QPoint(-1, -137));
    // The opposite mix: left goes to -1 - 11 = -12, just inside its limit of -13, while top would
    // be -137 - 21 = -158 and stays.
    QTest::mouseMove(image, QPoint(500 - 11, 400 - 21)); // top -158 would be the limit: stays
    EXPECT_EQ(image->pos(), QPoint(-12, -137));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(489, 379));

    // A right press moves the anchor only; no drag without the left button.
    QTest::mousePress(image, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(form->PanAnchor(), QPoint(10, 10));
    QTest::mouseRelease(image, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    // The right click may have opened the context menu. It is closed first because an open popup
    // takes the mouse input the next step relies on.
    if (form->PopupMenu()->isVisible())
        form->PopupMenu()->hide();
    // With the anchor at (10, 10) a drag would shift the image by (-5, -5). The top would then be
    // -142, well inside its limit, so an unchanged position shows that no drag took place and not
    // that a limit held it back.
    QTest::mouseMove(image, QPoint(5, 5));
    EXPECT_EQ(image->pos(), QPoint(-12, -137));

    triggerMenuCommand(*form, "Center1");
    EXPECT_EQ(image->pos(), QPoint(-4, -77));
}

TEST(ChartView, ClearShowsAFreshThirtyTwoBitCopyAndKeepsTheCleanChart)
{
    ProgramFolder folder(300, 200);
    auto form = openWindow(folder);
    // This QImage keeps the original pixels by implicit sharing, so it still holds them for the
    // last comparison even if the clean chart were changed in between.
    const QImage clean = form->CleanChart().pixels;
    form->Canvas()->setPixel(10, 10, clRed);
    EXPECT_EQ(form->DisplayedPixels()->pixel(10, 10), ToRgb(clRed));
    // The font is changed only so that Clear can be seen to put it back to MS Sans Serif, size 8.
    form->Canvas()->fontName = "Tahoma";
    triggerMenuCommand(*form, "Clear1");
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_EQ(form->DisplayedBitmap()->format.bitsPerPixel, 32);
    EXPECT_EQ(form->DisplayedPixels()->pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(form->Canvas()->fontName, "MS Sans Serif");
    EXPECT_EQ(form->Canvas()->fontSize, 8);
    // No copy until something draws: the displayed chart shares the clean pixels.
    EXPECT_EQ(form->DisplayedPixels()->constBits(), form->CleanChart().pixels.constBits());
    form->Canvas()->setPixel(1, 1, clBlack);
    // Drawing must detach the displayed image from the clean one. The addresses are read with
    // constBits() because bits() would itself force a copy and make the comparison meaningless.
    EXPECT_NE(form->DisplayedPixels()->constBits(), form->CleanChart().pixels.constBits());
    EXPECT_EQ(form->CleanChart().pixels, clean);
}

TEST(Startup, AFolderOrDatabaseAnotherUserControlsIsNotOpened)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A trigger planted in the database would run on every Save.
    auto plantTrigger = [](const QString &db) {
        queryRows(db, "create table Planted(x integer)");
        queryRows(db, "create trigger planted after insert on OB_StarShow begin insert into Planted values (1); end");
    };
    // The word "folder" at the start of a description is not only for messages: the loop below
    // tests for it to decide whether the log check applies, so new rows must keep to that wording.
    const struct {
        const char *what;
        std::function<void(const ProgramFolder &)> spoil;
    } cases[] = {
        {"database owned by another user",
         [&](const ProgramFolder &f) { ASSERT_EQ(::chown(QFile::encodeName(f.file("SkyDB.mdb")).constData(), nobody->pw_uid, nobody->pw_gid), 0); }},
        {"folder owned by another user",
         [&](const ProgramFolder &f) { ASSERT_EQ(::chown(QFile::encodeName(f.path()).constData(), nobody->pw_uid, nobody->pw_gid), 0); }},
        {"folder writable by every user", [](const ProgramFolder &f) { ASSERT_EQ(::chmod(QFile::encodeName(f.path()).constData(), 0777), 0); }},
        {"database writable by every user",
         [](const ProgramFolder &f) { ASSERT_EQ(::chmod(QFile::encodeName(f.file("SkyDB.mdb")).constData(), 0666), 0); }},
    };
    for (const auto &c : cases) {
        ProgramFolder folder(600, 400);
        // The tables are prepared before the owner or the mode changes, while the database is
        // still in its normal state.
        plantTrigger(folder.file("SkyDB.mdb"));
        c.spoil(folder);
        auto form = openWindow(folder);
        EXPECT_FALSE(form->Store().IsOpen()) << c.what;
        EXPECT_TRUE(form->Memo2Text().contains("another user controls")) << c.what << ": " << form->Memo2Text().toStdString();
        EXPECT_TRUE(form->StatusText().contains("not safe")) << c.what;
        // Goes through the whole marking and saving path although the store is closed. The checks
        // after it confirm that no success is reported and that the trigger did not run.
        markAndSave(*form, QPoint(100, 120), QPoint(350, 260));
        EXPECT_NE(form->StatusText(), "Saved Successfully.") << c.what;
        EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select count(*) from Planted"), (QList<QStringList>{{"0"}})) << c.what;
        if (QString(c.what).startsWith("folder")) {
            EXPECT_FALSE(QFileInfo::exists(folder.file("Exception.txt"))) << c.what << ": nothing written into the folder";
        }
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
        ::chown(QFile::encodeName(folder.path()).constData(), 0, 0);
    }
    // The user's own folder, also group-writable for the user's own group, is used.
    ProgramFolder own(600, 400);
    ASSERT_EQ(::chown(QFile::encodeName(own.path()).constData(), geteuid(), getegid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(own.path()).constData(), 0770), 0);
    auto form = openWindow(own);
    EXPECT_TRUE(form->Store().IsOpen());
}

TEST(Layout, CheckBoxesTakeTheClickAndReportTheirWholeBox)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    // The Search command opens the panel, so the boxes are really on screen when their positions
    // are compared and clicked.
    triggerMenuCommand(*form, "Search1");
    ASSERT_TRUE(form->ui()->grp2->isVisible());
    for (QCheckBox *box : {form->ui()->CheckBox_Color, form->ui()->CheckBox_NO}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        // Accessibility rectangles are in screen coordinates, hence the mapping of the box's
        // corner. The whole widget is expected, not just the check mark and caption.
        EXPECT_EQ(accessible->rect(), QRect(box->mapToGlobal(QPoint(0, 0)), box->size())) << box->objectName().toStdString();
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
        EXPECT_EQ(accessible->text(QAccessible::Name), box->text());
        // Beyond the caption's end, still inside the box: a click there toggles it.
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 2, box->height() - 2));
        EXPECT_NE(box->isChecked(), before) << box->objectName().toStdString();
        // The state is queried afresh after the click, so the interface must follow the box and
        // not keep an earlier value.
        EXPECT_EQ(accessible->state().checked, box->isChecked());
    }
    EXPECT_EQ(form->ui()->CheckBox_Color->geometry(), QRect(176, 16, 73, 17));
    EXPECT_EQ(form->ui()->CheckBox_NO->geometry(), QRect(248, 16, 57, 17));
}

// A window that grows: the chart view takes the room, the status bar follows the bottom edge, the
// floating panels keep their places; back at the form's size every widget is where it was; the
// size is kept for the next start.
TEST(Layout, TheWindowGrowsWithItsChartViewAndKeepsItsSize)
{
    // The chart is far larger than any window size used here, so the image can be panned in both
    // directions throughout.
    ProgramFolder folder(3000, 2000);
    auto form = openWindow(folder);
    // The stored size would change how windows in later tests open. The guard also runs when an
    // ASSERT returns early, and because the second window is declared later it is destroyed before
    // the key is removed.
    const auto forget = qScopeGuard([] { QSettings().remove("window/size"); });
    // Collects names and rectangles in a stable order so that two snapshots can be compared
    // directly. Unnamed widgets, Qt's internal ones with the prefix "qt_" and separate windows
    // such as menus are left out, since they are not part of the form's layout.
    auto geometries = [&] {
        QList<std::pair<QString, QRect>> all;
        for (QWidget *w : form->findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_") && !w->isWindow())
                all.append({w->objectName(), w->geometry()});
        return all;
    };
    const auto before = geometries();
    const QPoint imageBefore = form->ui()->Image1->pos();

    form->resize(1400, 900);
    // Lets pending resize and layout events run before the geometry is read.
    QApplication::processEvents();
    // The status bar keeps its 19 pixels, so the scroll box gets 900 - 19 = 881. Its 2-pixel edge
    // on both sides leaves 1396 x 877 inside. The 408 extra pixels of width, 1400 - 992, go to the
    // first status panel.
    EXPECT_EQ(form->ui()->ScrollBox1->geometry(), QRect(0, 0, 1400, 881));
    EXPECT_EQ(form->ui()->ScrollBox1Client->geometry(), QRect(2, 2, 1396, 877));
    EXPECT_EQ(form->ui()->stat1->geometry(), QRect(0, 881, 1400, 19));
    EXPECT_EQ(form->findChild<QLabel *>("stat1Panel0")->width(), 910 + 408);
    EXPECT_EQ(form->findChild<QLabel *>("stat1Panel1")->x(), 910 + 408);
    // Looks up the panel's earlier position by name. A panel missing from the snapshot yields (-1,
    // -1), which makes the comparison fail instead of passing unnoticed.
    for (const char *panel : {"grp1", "grp2", "grpDonation"})
        EXPECT_EQ(form->findChild<QWidget *>(panel)->pos(), [&] {
            for (const auto &[name, rect] : before)
                if (name == panel)
                    return rect.topLeft();
            return QPoint(-1, -1);
        }()) << panel;
    // The pan limits follow the view: the image can be dragged to its far corner and no further.
    EXPECT_EQ(form->MinImageLeft(), 1396 - 3000);
    EXPECT_EQ(form->MinImageTop(), 877 - 2000);

    // Goes back to exactly the starting size, so rounding errors that build up while growing and
    // shrinking would show as a difference.
    form->resize(992, 666);
    QApplication::processEvents();
    EXPECT_EQ(geometries(), before) << "at the form's size every widget stands where it stood";
    EXPECT_EQ(form->ui()->Image1->pos(), imageBefore);

    // Marking in the grown view lands on the chart pixels under the pointer, also in its new part.
    form->resize(1400, 900);
    // The two points lie 1190 x 700 pixels apart, more than the original 988 x 643 view can hold
    // but within the grown 1396 x 877. The first double click sets the start of the trail and the
    // second its end.
    doubleClickChart(*form, QPoint(1200, 800));
    doubleClickChart(*form, QPoint(2390, 1500));
    EXPECT_EQ(form->TrailStart(), QPoint(1200, 800));
    EXPECT_EQ(form->TrailEnd(), QPoint(2390, 1500));
    QTest::mouseClick(form->ui()->btn2, Qt::LeftButton);

    form->resize(1200, 800);
    // The new window must get its size from what was kept by the time the first one closed; the
    // 781 below is again 800 less the 19 of the status bar.
    form->close();
    auto again = openWindow(folder);
    EXPECT_EQ(again->size(), QSize(1200, 800)) << "kept for the user";
    EXPECT_EQ(again->ui()->ScrollBox1->geometry(), QRect(0, 0, 1200, 781));
}

// Zoom from 25 % to 400 %: a trail marked at each zoom stores the same chart pixels; the wheel zooms
// around the pointer; dragging, the keys and the export work at any zoom; night vision covers the
// zoomed view.
TEST(Zoom, MarksStoreTheSameChartPixelsAtEveryZoom)
{
    ProgramFolder folder(1200, 900);
    auto form = openWindow(folder);
    ChartImage *image = form->ui()->Image1;
    // Rounds to a whole percent, because a plain conversion to int would cut a factor slightly
    // below its nominal value down to the next lower number.
    auto zoomPercent = [&] { return int(std::lround(form->ChartZoom() * 100)); };
    const QString db = folder.file("SkyDB.mdb");
    // Ctrl+- twice from 100 %: 67, 50; the keys in the window.
    QApplication::setActiveWindow(form.get());
    // The keys are handled through the focused image, so both the active window and the focus have
    // to be set before they are sent.
    image->setFocus();
    // Runs down to 50, back to 100 with the zero key, then up to 150 and 200. Key_Equal zooms in
    // like Key_Plus because many keyboards have both signs on one key.
    for (const auto &[key, expected] : {std::pair{Qt::Key_Minus, 67}, std::pair{Qt::Key_Minus, 50}, std::pair{Qt::Key_0, 100},
                                        std::pair{Qt::Key_Plus, 150}, std::pair{Qt::Key_Equal, 200}}) {
        QTest::keyClick(image, key, Qt::ControlModifier);
        EXPECT_EQ(zoomPercent(), expected);
    }
    EXPECT_TRUE(form->findChild<QLabel *>("stat1Period")->text().contains("Zoom 200 %"));

    int saved = 0;
    for (const int percent : {25, 100, 400}) {
        // Step 0 returns to 100 %, so a round does not depend on the zoom the previous one left
        // behind. The two loops then step down or up, and the ASSERT after them stops the test if
        // the steps pass over the wanted value.
        form->zoomChart(0, std::nullopt);
        while (zoomPercent() > percent)
            form->zoomChart(-1, std::nullopt);
        while (zoomPercent() < percent)
            form->zoomChart(+1, std::nullopt);
        ASSERT_EQ(zoomPercent(), percent);
        // For example, at 25 % the image is 300 x 225 and at 400 % it is 4800 x 3600.
        EXPECT_EQ(image->size(), QSize(1200 * percent / 100, 900 * percent / 100));
        // The trail's ends where the view shows them (pixels a screen pixel shows at 25 % too).
        form->CenterChartAt(600, 450);
        // At 25 % a screen pixel stands for a block of 4 x 4 chart pixels, and only one of them
        // can be stored. The coordinates 590, 442, 614 and 462 all leave 2 when divided by 4, so
        // they sit at the same place in their block; other values might come back as a neighbour.
        doubleClickChart(*form, QPoint(590, 442));
        (void)image->grab(); // the view painted: what is drawn next must reach it
        doubleClickChart(*form, QPoint(614, 462));
        // The end marker drawn on the chart shows in the zoomed view at once (at 25 % smoothed to pink).
        const QImage shot = image->grab(QRect(image->widgetPointOf(QPoint(614, 462)) - QPoint(12, 12), QSize(24, 24))).toImage();
        // Looks for at least one reddish pixel in the 24 x 24 cut-out around the end point. Full
        // red has little green, so the limit is 80; below 100 % smoothing mixes in the white
        // background and raises the green, so up to 229 is accepted.
        bool red = false;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                red = red || (qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) < (percent < 100 ? 230 : 80));
        EXPECT_TRUE(red) << "the trail at " << percent << " %";
        for (QLineEdit *edit : {form->ui()->EditOBHOUR, form->ui()->EditOBMIN, form->ui()->EditOBSEC})
            edit->setText("1");
        QTest::mouseClick(form->ui()->btn1, Qt::LeftButton);
        ASSERT_EQ(form->StatusText(), "Saved Successfully.") << percent;
        ++saved;
    }
    // The three rows are identical although the clicks fell on different screen positions, so what
    // is stored is chart pixels and not view coordinates.
    EXPECT_EQ(queryRows(db, "select ob_start_px, ob_start_py, ob_end_px, ob_end_py from OB_StarShow"),
              (QList<QStringList>{{"590", "442", "614", "462"}, {"590", "442", "614", "462"}, {"590", "442", "614", "462"}}));

    // The wheel with Ctrl zooms around the pointer: the chart pixel under it stays under it.
    form->zoomChart(0, std::nullopt);
    // The point is fixed in the view, while the image moves and grows beneath it. It is therefore
    // mapped into the image again after the zoom; reusing the old image position would name a
    // different chart pixel.
    const QPoint pointer(333, 222); // in the view
    const QPoint before = image->chartPixelAt(image->mapFrom(form->ui()->ScrollBox1Client, pointer));
    // An angle of 120 is one notch of a normal wheel in Qt's units of an eighth of a degree, so
    // one zoom step is expected: from 100 % to 150 %.
    QWheelEvent wheel(image->mapFrom(form->ui()->ScrollBox1Client, pointer), image->mapToGlobal(image->mapFrom(form->ui()->ScrollBox1Client, pointer)),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(image, &wheel);
    EXPECT_EQ(zoomPercent(), 150);
    EXPECT_EQ(image->chartPixelAt(image->mapFrom(form->ui()->ScrollBox1Client, pointer)), before);
    // Without Ctrl the wheel does not zoom.
    QWheelEvent plain(QPointF(10, 10), image->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(image, &plain);
    EXPECT_EQ(zoomPercent(), 150);

    // Dragging at 200 %: the image follows the pointer; the chart pixel under it stays.
    while (zoomPercent() < 200)
        form->zoomChart(+1, std::nullopt);
    form->CenterChartAt(600, 450);
    // The chart pixel under view point (400, 300) is noted before the drag. After a move by (-50,
    // -30) the same pixel has to lie under (350, 270).
    const QPoint grab = image->mapFrom(form->ui()->ScrollBox1Client, QPoint(400, 300));
    const QPoint pixel = image->chartPixelAt(grab);
    const QPoint imageAt = image->pos();
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, grab);
    // The move event is built by hand so that it states explicitly that the left button is held; a
    // drag is recognised by that and not by the press alone.
    QMouseEvent drag(QEvent::MouseMove, QPointF(grab + QPoint(-50, -30)), image->mapToGlobal(QPointF(grab + QPoint(-50, -30))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &drag);
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, grab + QPoint(-50, -30));
    EXPECT_EQ(image->pos(), imageAt + QPoint(-50, -30));
    EXPECT_EQ(image->chartPixelAt(image->mapFrom(form->ui()->ScrollBox1Client, QPoint(350, 270))), pixel);

    // Space marks the chart pixel the keys point at, at 200 % too.
    form->CenterChartAt(600, 450);
    QTest::mouseMove(image, image->widgetPointOf(QPoint(700, 500)));
    // The signal is emitted directly as well, so the form learns the pointer's position even where
    // the simulated move does not arrive as an event.
    Q_EMIT image->mouseMoved(Qt::NoButton, Qt::NoModifier, image->widgetPointOf(QPoint(700, 500)));
    // One press of the arrow moves by one chart pixel and not one screen pixel: at 200 % the start
    // is still 701, one to the right of 700.
    QTest::keyClick(image, Qt::Key_Right);
    QTest::keyClick(image, Qt::Key_Space);
    EXPECT_EQ(form->TrailStart(), QPoint(701, 500));
    QTest::keyClick(image, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);

    // Save Image writes the chart at 100 %.
    QTest::keyClick(image, Qt::Key_E, Qt::ControlModifier);
    // The zoom is still 200 %, so an export of the view as shown would be 2400 x 1800. The file
    // must have the chart's own size.
    EXPECT_EQ(QImage(folder.file("Export.bmp")).size(), QSize(1200, 900));

    // Night vision covers the zoomed view.
    triggerSkyCommand(*form, "NightVision1");
    const QImage shown = image->grab(QRect(0, 0, 600, 400)).toImage();
    // Keeps the largest green or blue value found in the 600 x 400 cut-out. A result of 0 means
    // that no pixel there has anything but red, the markers and the chart included.
    int greenBlue = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            greenBlue = std::max({greenBlue, qGreen(shown.pixel(x, y)), qBlue(shown.pixel(x, y))});
    EXPECT_EQ(greenBlue, 0);
    // The command toggles, so triggering it again switches night vision off. The stored key is
    // then removed as well, so that windows opened by other tests start with normal colours.
    triggerSkyCommand(*form, "NightVision1");
    QSettings().remove("nightVision");
}
