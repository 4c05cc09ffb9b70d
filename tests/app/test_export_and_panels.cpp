/*
 * Runs the main window through its menu commands and mouse events and checks what reaches the disk
 * and where the floating panels end up. The export tests read the written bitmap back byte by byte
 * or pixel by pixel, and the failure tests first put known contents in place so that a damaged
 * file would show. The panel tests press, move and release inside a panel's own coordinates and
 * compare its position and the form's stored anchor. The Sky panel also keeps its position in the
 * application settings, which outlive a window, so its tests clear that entry. The last test
 * covers the donation, blog and about commands.
 */
#include "app/sky_panel.h"
#include "support/test_support.h"

#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QtEndian>
#include <QCheckBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyleOptionButton>
#include <QCalendarWidget>
#include "observations/schema.h"
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Fully opaque white: qRgb also sets alpha to 255, so the two kinds of value can be compared
// directly.
constexpr QRgb White = 0xFFFFFFFF;


// A dark chart, so that the stamp's white cells show.
void writeDarkChart(const ProgramFolder &folder, int w, int h, int bpp)
{
    // Only the pixels are blackened; the bitmap keeps the format that patternChart gave it for
    // this depth.
    Bitmap b = patternChart(w, h, bpp);
    b.pixels.fill(qRgb(0, 0, 0));
    WriteBitmapFile(folder.file("SkyChart.BMP"), b);
}

// Pixel (x, y) of a 32-bit bottom-up export.
QRgb exportedPixel(const QByteArray &file, int x, int y)
{
    // Width, height and the start of the pixel data are read from the header. Rows are stored from
    // the bottom and each pixel takes four bytes in the order blue, green, red, unused. In a 1000
    // x 700 file with data at 54, pixel (700, 600) is in stored row 99, so it starts at 54 + (99 *
    // 1000 + 700) * 4 = 398854.
    const int w = int(le32(file, 18)), h = int(le32(file, 22));
    const int at = int(le32(file, 10)) + ((h - 1 - y) * w + x) * 4;
    return qRgb(uchar(file[at + 2]), uchar(file[at + 1]), uchar(file[at]));
}

} // namespace

TEST(Export, AfterATrailWritesTheThirtyTwoBitLayoutWithTheStamp)
{
    ProgramFolder folder;
    writeDarkChart(folder, 1000, 700, 24);
    auto form = openWindow(folder);
    // Two double clicks mark the start and the end of a trail.
    doubleClickChart(*form, QPoint(100, 100));
    doubleClickChart(*form, QPoint(150, 100));
    triggerMenuCommand(*form, "SaveImage1");
    EXPECT_EQ(form->StatusText(), "Saved Successfully.");

    const QByteArray file = readFileBytes(folder.file("Export.bmp"));
    // 14 bytes of file header, 40 of info header and 2,800,000 of pixels make 2,800,054; 32-bit
    // rows need no padding.
    ASSERT_EQ(file.size(), 54 + 1000 * 700 * 4);
    EXPECT_EQ(file.left(2), "BM");
    EXPECT_EQ(le32(file, 2), quint32(file.size()));
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), 1000u);
    EXPECT_EQ(le32(file, 22), 700u);
    // From here the fields are bits per pixel, compression (0 is uncompressed), the size of the
    // pixel data and the number of palette colours used.
    EXPECT_EQ(le16(file, 28), 32);
    EXPECT_EQ(le32(file, 30), 0u);
    EXPECT_EQ(le32(file, 34), 1000u * 700u * 4u);
    EXPECT_EQ(le32(file, 46), 0u);
    // The stamp lines start at (700, 600) and (700, 620) on white cells.
    EXPECT_EQ(exportedPixel(file, 700, 600), White);
    EXPECT_EQ(exportedPixel(file, 700, 620), White);
    EXPECT_EQ(exportedPixel(file, 699, 600), qRgb(0, 0, 0));
    EXPECT_EQ(exportedPixel(file, 700, 599), qRgb(0, 0, 0));
    EXPECT_EQ(exportedPixel(file, 150, 100), qRgb(255, 0, 0)) << "the trail's marker is in the file";

    // A second export without a reset gives the same bytes; the font stays until a reset.
    EXPECT_EQ(form->Canvas()->fontName, "Tahoma");
    // The stamp is drawn on the displayed chart itself, so this export draws it over the first
    // one. Identical bytes mean that the redrawing adds nothing.
    triggerMenuCommand(*form, "SaveImage1");
    EXPECT_EQ(readFileBytes(folder.file("Export.bmp")), file);
    triggerMenuCommand(*form, "Clear1");
    EXPECT_EQ(form->DisplayedPixels()->pixel(700, 600), qRgb(0, 0, 0)) << "Clear removes the stamp";
    EXPECT_EQ(form->Canvas()->fontName, "MS Sans Serif");

    // An export while a trail is half marked touches no marking state.
    QTest::mouseClick(form->ui()->btn2, Qt::LeftButton);
    // One double click leaves the trail half marked, state 1 with its start known. The export that
    // follows must leave both as they are.
    doubleClickChart(*form, QPoint(200, 300));
    triggerMenuCommand(*form, "SaveImage1");
    EXPECT_EQ(form->MarkState(), 1);
    EXPECT_EQ(form->TrailStart(), QPoint(200, 300));
}

TEST(Export, TheStampStaysInsideItsCellsAndARepeatedExportIsTheSame)
{
    // Three sizes, because the stamp's position is counted from the right and bottom edges.
    for (const QSize size : {QSize(960, 620), QSize(1000, 700), QSize(1200, 900)}) {
        ProgramFolder folder;
        writeDarkChart(folder, size.width(), size.height(), 24);
        auto form = openWindow(folder);
        triggerMenuCommand(*form, "SaveImage1");
        const QByteArray first = readFileBytes(folder.file("Export.bmp"));
        triggerMenuCommand(*form, "SaveImage1");
        EXPECT_EQ(readFileBytes(folder.file("Export.bmp")), first) << size.width() << ": drawn again over itself";
        // Left of and above the cells the chart is untouched: no blended fringe of a glyph.
        const QImage pixels = DecodeBitmap(first).pixels;
        const int w = size.width(), h = size.height();
        int marked = 0;
        // A strip 20 pixels wide to the left of the cells, tall enough for both text lines. For
        // 960 x 620 it covers x 640 to 659 and y 510 to 579.
        for (int y = h - 110; y < h - 40; ++y)
            for (int x = w - 320; x < w - 300; ++x)
                marked += pixels.pixel(x, y) != qRgb(0, 0, 0);
        // The single row directly above the cells, where the tops of glyphs would spill over.
        for (int x = w - 300; x < w - 100; ++x)
            marked += pixels.pixel(x, h - 101) != qRgb(0, 0, 0);
        EXPECT_EQ(marked, 0) << size.width() << " x " << size.height();
        EXPECT_EQ(pixels.pixel(w - 300, h - 100), White);
    }
}

TEST(Export, RightAfterStartUpKeepsTheChartFilesFormat)
{
    // No trail has been marked here, so the export keeps the file's 24 or 8 bits, unlike the 32
    // bits written after a trail.
    for (int bpp : {24, 8}) {
        ProgramFolder folder;
        writeDarkChart(folder, 640, 480, bpp);
        auto form = openWindow(folder);
        triggerMenuCommand(*form, "SaveImage1");
        const QByteArray file = readFileBytes(folder.file("Export.bmp"));
        const Bitmap exported = DecodeBitmap(file);
        EXPECT_EQ(le16(file, 28), bpp);
        // Compared with the bitmap on display, so the 8-bit file must carry the same palette as
        // the chart it came from.
        EXPECT_EQ(exported.format.palette, form->DisplayedBitmap()->format.palette);
        // For 640 x 480 the first cell begins at 640 - 300 = 340 and 480 - 100 = 380.
        EXPECT_EQ(exported.pixels.pixel(340, 380), qRgb(255, 255, 255)) << bpp << ": the stamp's cell";
        EXPECT_EQ(exported.pixels.pixel(10, 10), qRgb(0, 0, 0)) << bpp;
    }
}

TEST(Export, FailedWritesKeepTheOldFileAndTheWindowGoesOn)
{
    ProgramFolder folder;
    writeDarkChart(folder, 800, 600, 24);
    auto form = openWindow(folder);
    writeFileBytes(folder.file("Export.bmp"), "previous export");

    // `readOnly` is declared in the if statement so that it ends with it; the write tests below
    // need a folder that can be written again.
    if (ReadOnlyFolder readOnly(folder.path()); readOnly.done()) {
        triggerMenuCommand(*form, "SaveImage1");
        EXPECT_TRUE(form->StatusText().startsWith("Not saved: Cannot create file \"" + folder.file("Export.bmp") + "\". "))
            << form->StatusText().toStdString();
        EXPECT_TRUE(form->Memo2Text().startsWith("Cannot create file \"" + folder.file("Export.bmp") + "\". "))
            << form->Memo2Text().toStdString();
        EXPECT_EQ(readFileBytes(folder.file("Export.bmp")), QByteArray("previous export"));
    }

    // A file-size limit stops the write part-way, as a full disk does.
    {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the program can report.
        const auto previous = signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, because a process without privileges may raise that one
        // again. The 800 x 600 export needs at least 1,440,000 bytes, so it breaks off early.
        small.rlim_cur = 100000;
        setrlimit(RLIMIT_FSIZE, &small);
        triggerMenuCommand(*form, "SaveImage1");
        // The limit applies to the whole process, so it is lifted right after the export, before a
        // check writes its output.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
    }
    EXPECT_TRUE(form->Memo2Text().startsWith("Stream write error\r\n")) << form->Memo2Text().toStdString();
    EXPECT_EQ(form->StatusText(), "Not saved: Stream write error");
    EXPECT_EQ(readFileBytes(folder.file("Export.bmp")), QByteArray("previous export"));

    // And the window goes on: the next export succeeds.
    triggerMenuCommand(*form, "SaveImage1");
    EXPECT_EQ(form->StatusText(), "Saved Successfully.");
}

TEST(Panels, DragKeepsThePressedPointUnderThePointer)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    QWidget *panel = form->ui()->grp2;
    panel->show();
    const QPoint start = panel->pos();

    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(5, 190));
    EXPECT_EQ(form->PanelAnchor(), QPoint(5, 190));
    QTest::mouseMove(panel, QPoint(25, 180));
    // The pointer went from (5, 190) to (25, 180) inside the panel, so the panel follows by (20,
    // -10).
    EXPECT_EQ(panel->pos(), start + QPoint(20, -10));
    // A modifier held stops the move; released, the pressed point comes back under the pointer.
    QTest::mouseMove(panel, QPoint(45, 190)); // the pointer moved 20 more to the right in the panel
    const QPoint moved = panel->pos();
    for (Qt::KeyboardModifier key : {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier}) {
        // The event is built by hand to carry a modifier together with the held left button. Its
        // point is away from the anchor, so a drag step would visibly shift the panel by (95,
        // -90).
        QMouseEvent held(QEvent::MouseMove, QPointF(100, 100), panel->mapToGlobal(QPointF(100, 100)), Qt::NoButton,
                         Qt::LeftButton, key);
        QApplication::sendEvent(panel, &held);
        EXPECT_EQ(panel->pos(), moved) << key;
    }
    // The move has to come with the left button alone; a second held button stops it as a modifier
    // does.
    QMouseEvent twoButtons(QEvent::MouseMove, QPointF(100, 100), panel->mapToGlobal(QPointF(100, 100)), Qt::NoButton,
                           Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &twoButtons);
    EXPECT_EQ(panel->pos(), moved);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(5, 190));

    // A right press moves the anchor only.
    QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(7, 8));
    EXPECT_EQ(form->PanelAnchor(), QPoint(7, 8));
    EXPECT_EQ(panel->pos(), moved);
    QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(7, 8));

    // Far outside the view it stays, and it reopens where it was left.
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(panel, QPoint(5 + 2000, 5 + 2000));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(5 + 2000, 5 + 2000));
    // The position is read back and not calculated, since the next check only needs it to be the
    // same after closing and reopening.
    const QPoint far = panel->pos();
    EXPECT_GT(far.x(), 988);
    QTest::mouseClick(form->ui()->btn4, Qt::LeftButton);
    triggerMenuCommand(*form, "Search1");
    EXPECT_EQ(panel->pos(), far);
}

TEST(Panels, TheSkyPanelDragsByAnAnchorOfItsOwn)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    form->SkyPanel1Click();
    QWidget *sky = form->SkyPanelWidget();
    // A child at this point would take the press itself and the panel would never start to drag.
    ASSERT_EQ(sky->childAt(QPoint(2, 2)), nullptr);
    // Gives the form's anchor a known value, so that the last check can tell whether the Sky
    // panel's drag has overwritten it.
    form->grp1MouseDown(QPoint(9, 9));
    const QPoint start = sky->pos();
    QTest::mousePress(sky, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseMove(sky, QPoint(-28, -8));
    QTest::mouseRelease(sky, Qt::LeftButton, Qt::NoModifier, QPoint(-28, -8));
    // From (2, 2) to (-28, -8) is a step of (-30, -10).
    EXPECT_EQ(sky->pos(), start + QPoint(-30, -10));
    EXPECT_EQ(form->PanelAnchor(), QPoint(9, 9));
    // The drag has stored a position; left there, it would decide where the panel opens in the
    // next test.
    QSettings().remove("skyPanel/position");
}

// The Sky panel opens in the view's lower right corner, clear of the entry, search and donation
// panels; it stays whole inside the view when dragged against an edge; its place is kept for the
// next start; the radiants' lines go with the trails they were read from.
TEST(Panels, TheSkyPanelKeepsOutOfTheWayAndInsideTheView)
{
    // Without a stored position the panel has to choose its default corner, which the first half
    // of this test checks.
    QSettings().remove("skyPanel/position");
    ProgramFolder folder(1200, 900);
    QPoint kept;
    {
        // The block destroys the first window before the second opens, so the place can only come
        // back through what was stored.
        auto form = openWindow(folder);
        Ui::TForm1 &u = *form->ui();
        // A finished trail opens the entry panel; with the two shown below, all three panels the
        // Sky panel must avoid are visible.
        doubleClickChart(*form, QPoint(100, 100));
        doubleClickChart(*form, QPoint(150, 140));
        ASSERT_TRUE(u.grp1->isVisible());
        u.grp2->show();
        u.grpDonation->show();
        form->SkyPanel1Click();
        QWidget *sky = form->SkyPanelWidget();
        ASSERT_TRUE(sky->isVisible());
        // The parent's rectangle and the panel's geometry share the parent's coordinates, so they
        // can be compared without mapping.
        const QRect view = sky->parentWidget()->rect();
        EXPECT_TRUE(view.contains(sky->geometry())) << sky->geometry().x() << "," << sky->geometry().y();
        EXPECT_GT(sky->x(), view.width() / 2);
        EXPECT_GT(sky->y(), view.height() / 2);
        for (QWidget *panel : {static_cast<QWidget *>(u.grp1), static_cast<QWidget *>(u.grp2),
                               static_cast<QWidget *>(u.grpDonation)})
            EXPECT_FALSE(sky->geometry().intersects(panel->geometry())) << panel->objectName().toStdString();

        // Dragged far past the right and bottom edges: it stops at them.
        QTest::mousePress(sky, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseMove(sky, QPoint(400, 300));
        QTest::mouseRelease(sky, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        EXPECT_TRUE(view.contains(sky->geometry())) << sky->geometry().x() << "," << sky->geometry().y();
        QTest::mousePress(sky, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        // Moves it back by about 200 pixels left and 150 up, so the remembered place differs from
        // the corner where the previous drag stopped it.
        QTest::mouseMove(sky, QPoint(-200, -150));
        QTest::mouseRelease(sky, Qt::LeftButton, Qt::NoModifier, QPoint(-200, -150));
        kept = sky->pos();

        // Radiant notes go when the chart returns to its clean copy (Clear, a new mark, Escape).
        form->SkyPanelWidget()->showNotes("Radiants of 12 trails:\n1\tRA 07h 28m  Dec +32.5, 9 trails, GEM at 0.8\u00B0");
        triggerMenuCommand(*form, "Clear1");
        EXPECT_TRUE(form->SkyPanelWidget()->notesText().isEmpty()) << "gone with the chart's drawing";
    }
    auto again = openWindow(folder);
    again->SkyPanel1Click();
    EXPECT_EQ(again->SkyPanelWidget()->pos(), kept) << "where it was left";
    QSettings().remove("skyPanel/position");
}

TEST(Panels, PressesOnTheirControlsStartNoDrag)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    doubleClickChart(*form, QPoint(10, 10));
    doubleClickChart(*form, QPoint(20, 20));
    QWidget *panel = form->ui()->grp1;
    ASSERT_TRUE(panel->isVisible());
    // No press inside a widget has negative coordinates, so an anchor still at (-1, -1) proves
    // that no press on a child reached the panel's handler.
    form->grp1MouseDown(QPoint(-1, -1));
    for (QWidget *child : {static_cast<QWidget *>(form->ui()->Label11), static_cast<QWidget *>(form->ui()->Label_PersianDate),
                           static_cast<QWidget *>(form->ui()->Edit_OBNO)}) {
        QTest::mousePress(child, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QTest::mouseMove(child, QPoint(60, 60));
        QTest::mouseRelease(child, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
        EXPECT_EQ(panel->pos(), QPoint(785, 10)) << child->objectName().toStdString();
        EXPECT_EQ(form->PanelAnchor(), QPoint(-1, -1)) << child->objectName().toStdString();
    }
    // The entry panel dragged away reopens at its fixed place.
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(190, 5));
    QTest::mouseMove(panel, QPoint(100, 100));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The press at (190, 5) and the move to (100, 100) differ by (-90, 95), which takes the panel
    // from (785, 10) to (695, 105).
    EXPECT_EQ(panel->pos(), QPoint(785 - 90, 10 + 95));
    // Starts the marking afresh, so that the two double clicks below make a new trail and open the
    // panel again.
    QTest::mouseClick(form->ui()->btn2, Qt::LeftButton);
    doubleClickChart(*form, QPoint(10, 10));
    doubleClickChart(*form, QPoint(20, 20));
    EXPECT_EQ(panel->pos(), QPoint(785, 10));
}

TEST(Panels, MovesThatControlsPassOnAreNoDragSteps)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    auto &u = *form->ui();
    doubleClickChart(*form, QPoint(10, 10));
    doubleClickChart(*form, QPoint(20, 20));
    triggerMenuCommand(*form, "Search1");
    ASSERT_TRUE(u.grp1->isVisible() && u.grp2->isVisible());

    // A point of a check box beside its caption, where the box itself does not take the press.
    auto besideCaption = [](QCheckBox *box) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect hit = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
        for (int x = box->width() - 1; x >= 0; --x)
            if (!hit.contains(x, box->height() / 2))
                return QPoint(x, box->height() / 2);
        return QPoint(-1, -1);
    };
    // This is the object name Qt gives the calendar's bar internally; the check after it fails
    // clearly if the name is not found.
    QWidget *navigation = u.MonthCalendar1->findChild<QWidget *>("qt_calendar_navigationbar");
    ASSERT_NE(navigation, nullptr);
    const struct {
        QWidget *control, *panel;
        QPoint press;
    } cases[] = {
        {u.btn4, u.grp2, QPoint(5, 5)},
        {u.btn3, u.grp2, QPoint(5, 5)},
        {u.CheckBox_Color, u.grp2, besideCaption(u.CheckBox_Color)},
        {u.CheckBox_NO, u.grp2, besideCaption(u.CheckBox_NO)},
        {navigation, u.grp1, QPoint(2, 2)},
        {u.btn1, u.grp1, QPoint(5, 5)},
    };
    for (const auto &c : cases) {
        const std::string name = c.control->objectName().toStdString();
        if (c.press.x() < 0) { // the caption fills the box
            // A check box without a free point is passed over, but not CheckBox_Color, so at least
            // one check box is really tested.
            EXPECT_NE(c.control, u.CheckBox_Color) << name << ": no point beside the caption";
            continue;
        }
        const QPoint before = c.panel->pos();
        QTest::mousePress(c.control, Qt::LeftButton, Qt::NoModifier, c.press);
        // Off the control with the button held, then released there.
        QTest::mouseMove(c.control, c.press + QPoint(150, 120));
        QTest::mouseMove(c.control, c.press + QPoint(-200, 140));
        QTest::mouseRelease(c.control, Qt::LeftButton, Qt::NoModifier, c.press + QPoint(-200, 140));
        EXPECT_EQ(c.panel->pos(), before) << name;
    }
    EXPECT_TRUE(u.grp2->isVisible()) << "no press above ended inside the search panel's Cancel";
}

TEST(Export, AFullDiskKeepsEveryFileAndReportsTheError)
{
    SmallFilesystem disk(2048);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "cannot mount a small filesystem here";
    const QString dir = disk.path() + '/';
    // The chart and the database are made while there is still room; only the later writes should
    // meet the full disk.
    WriteBitmapFile(dir + "SkyChart.BMP", patternChart(300, 200));
    CreateObservationDatabase(dir + "SkyDB.mdb");
    {
        // A named connection of its own, separate from the window's. The database object must be
        // gone before removeDatabase is called, which is why it lives in an inner block.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(dir + "SkyDB.mdb");
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("insert into OB_StarShow(ob_no, ob_datetime, ob_color) values (1, '2012-08-12 00:00:00', 'Red')"));
    }
    QSqlDatabase::removeDatabase("fill");
    {
        auto form = std::make_unique<TForm1>(dir, RegionalSettings());
        form->show();
        // Known old contents, so that a file cut to nothing by a failed write can be told from one
        // left alone.
        for (const char *name : {"Export.bmp", "Report.txt"})
            writeFileBytes(dir + name, QByteArray("previous ") + name);
        // Creates the log before the disk fills. The second error then has no room, and the log
        // must still hold exactly the first entry.
        form->ApplicationEvents1Exception("first error");
        const QByteArray firstLog = readFileBytes(dir + "Exception.txt");
        ASSERT_FALSE(firstLog.isEmpty());
        disk.fill();

        triggerMenuCommand(*form, "SaveImage1");
        EXPECT_EQ(form->StatusText(), "Not saved: Stream write error") << "never \"Saved Successfully.\", nor a wait for good";
        EXPECT_TRUE(form->Memo2Text().startsWith("Stream write error\r\n")) << form->Memo2Text().toStdString();
        EXPECT_EQ(readFileBytes(dir + "Export.bmp"), "previous Export.bmp");

        form->ui()->grp2->show();
        // The row inserted above gives this query something to report, so it has a reason to write
        // Report.txt.
        form->ui()->cbb_Query->setEditText("ShowAll");
        QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
        EXPECT_EQ(readFileBytes(dir + "Report.txt"), "previous Report.txt");

        form->ApplicationEvents1Exception("second error");
        EXPECT_EQ(readFileBytes(dir + "Exception.txt"), firstLog);
    }
}

TEST(Export, LinksInTheProgramFolderAreNotFollowed)
{
    ProgramFolder folder(300, 200);
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath("precious.bmp");
    writeFileBytes(precious, "keep me");
    // The two links cover both cases: this one leads to an existing file that could be
    // overwritten, the next to a missing file that could be created through the link.
    ASSERT_TRUE(QFile::link(precious, folder.file("Export.bmp")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("made.txt"), folder.file("Report.txt")));
    auto form = openWindow(folder);
    triggerMenuCommand(*form, "SaveImage1");
    EXPECT_TRUE(form->Memo2Text().startsWith("Cannot create file \"" + folder.file("Export.bmp") + "\". "))
        << form->Memo2Text().toStdString();
    EXPECT_EQ(readFileBytes(precious), "keep me");
    form->ui()->grp2->show();
    form->ui()->cbb_Query->setEditText("ShowAll");
    QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
    EXPECT_TRUE(form->Memo2Text().startsWith("Cannot create file \"" + folder.file("Report.txt") + "\". "))
        << form->Memo2Text().toStdString();
    // QFile::exists follows links, so the target is asked for directly: it must not have come into
    // being.
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("made.txt")));
}

// Receives the addresses the program opens. QDesktopServices calls the handler by its slot name,
// so the class needs Q_OBJECT, and because it is defined in a source file the generated .moc is
// included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

TEST(SmallCommands, DonateBlogAndAbout)
{
    ProgramFolder folder(600, 400);
    auto form = openWindow(folder);
    QWidget *donation = form->ui()->grpDonation;
    triggerMenuCommand(*form, "Donate1");
    EXPECT_TRUE(donation->isVisible());
    // Choosing the command again leaves the panel open; it shows the panel and does not toggle it.
    triggerMenuCommand(*form, "Donate1");
    EXPECT_TRUE(donation->isVisible());
    EXPECT_EQ(form->ui()->Edit1->cursorPosition(), 0) << "the box shows the start of the address";
    QTest::mouseClick(form->ui()->Edit1, Qt::LeftButton);
    QTest::mouseClick(form->ui()->Label1, Qt::LeftButton);
    EXPECT_TRUE(donation->isVisible()) << "clicks on its label or field do not hide it";
    EXPECT_EQ(form->ui()->Edit1->text(), VELLUMSKY_DONATION_ADDRESS);
    if (QStringLiteral(VELLUMSKY_DONATION_ADDRESS).isEmpty()) {
        EXPECT_TRUE(form->ui()->Edit1->placeholderText().contains("No donation address"));
    }
    // A click on the panel's own surface, away from the label and the field, is what hides it.
    QTest::mouseClick(donation, Qt::LeftButton, Qt::NoModifier, QPoint(5, 80));
    EXPECT_FALSE(donation->isVisible());

    UrlCatcher catcher;
    // Diverts https addresses to the catcher, so no browser starts. The handler is removed before
    // the catcher goes out of scope, as it would otherwise point to a destroyed object.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    triggerMenuCommand(*form, "Help1");
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl(VELLUMSKY_BLOG_URL)}));
    EXPECT_EQ(form->StatusText(), VELLUMSKY_BLOG_URL);

    triggerMenuCommand(*form, "About1");
    const QString about = form->StatusText();
    EXPECT_TRUE(about.contains("Vellumsky") && about.contains("Torvane") && !about.contains('\n')) << about.toStdString();
    // A repeated command replaces the status text with the same line and does not add to it; Clear
    // then empties it.
    triggerMenuCommand(*form, "About1");
    EXPECT_EQ(form->StatusText(), about);
    triggerMenuCommand(*form, "Clear1");
    EXPECT_EQ(form->StatusText(), "");
}

#include "test_export_and_panels.moc"
