/*
 * Drives the chart window with simulated clicks, keys and menu commands and follows sky positions
 * through it. A SkyChart.projection in the program folder gives the window its projection; marked
 * pixels are stored as right ascension and declination, and a search turns stored sky ends into
 * pixels again. Projection files, shower tables and trail rows are written before openWindow, and
 * expected values come from GnomonicProjection or from the window's own image. Where a command
 * opens a dialog, a single-shot timer is queued first to fill it in, because the command returns
 * only when the dialog is closed.
 */
#include "app/new_chart_dialog.h"
#include "app/observer_settings_dialog.h"
#include "app/sky_panel.h"
#include "chart/bitmap_file.h"
#include "sky/gnomonic_projection.h"
#include "sky/sky_text.h"
#include "skychart/star_chart.h"
#include "sky/sky_fixtures.h"
#include "support/test_support.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QCheckBox>
#include <QDateEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Odd sizes: the centre pixel's centre is the tangent point.
const GnomonicProjection LoadedChart(48, 58, 40, 601, 401);

// Has to be called before openWindow, which is where the tests expect the projection to be loaded.
void writeProjection(const ProgramFolder &folder, const QString &text)
{
    writeFileBytes(folder.file("SkyChart.projection"), text.toUtf8());
}

} // namespace

TEST(SkyWindow, ASavedTrailStoresItsEndsOnTheSky)
{
    ProgramFolder folder(601, 401);
    writeProjection(folder, LoadedChart.description());
    auto form = openWindow(folder);
    ASSERT_TRUE(form->Projection());
    markAndSave(*form, QPoint(100, 120), QPoint(350, 260));
    ASSERT_EQ(form->StatusText(), "Saved Successfully.");
    const QList<QStringList> rows = queryRows(folder.file("SkyDB.mdb"),
                                              "select ob_start_px, ob_start_py, ob_start_ra, ob_start_dec, ob_end_ra, "
                                              "ob_end_dec, ob_projection from OB_StarShow");
    ASSERT_EQ(rows.size(), 1);
    // Pixel centres through the projection, computed here from the file's own numbers.
    const GnomonicProjection read = GnomonicProjection::fromDescription(QString::fromUtf8(readFileBytes(folder.file("SkyChart.projection"))));
    // Pixel (100, 120) covers 100 to 101 across and 120 to 121 down, so its middle is (100.5,
    // 120.5). Without the half pixel the values would miss by far more than 1e-6 degrees. The
    // projection is read back from the file, so rounding in the written numbers counts on both
    // sides.
    const SkyPosition start = read.unproject(QPointF(100.5, 120.5)), end = read.unproject(QPointF(350.5, 260.5));
    EXPECT_NEAR(rows[0][2].toDouble(), start.ra, 1e-6);
    EXPECT_NEAR(rows[0][3].toDouble(), start.dec, 1e-6);
    EXPECT_NEAR(rows[0][4].toDouble(), end.ra, 1e-6);
    EXPECT_NEAR(rows[0][5].toDouble(), end.dec, 1e-6);
    // The row keeps the projection it was measured with; a later search needs it to tell this
    // chart's trails from another's.
    EXPECT_TRUE(rows[0][6].startsWith("projection = gnomonic"));
    EXPECT_EQ(rows[0][0], "100");
}

TEST(SkyWindow, ChartsWithoutAMatchingProjectionWorkAsEverAndSaySo)
{
    const struct {
        const char *what;
        const char *text; // nullptr: no file
        const char *logged; // the start of the logged message; nullptr: nothing logged
    } cases[] = {
        {"no projection file", nullptr, nullptr},
        {"projection of another size", "", nullptr},
        {"malformed file", "projection = gnomonic\ncentre_ra_deg = x\n", "Projection description: "},
        {"projection of another chart of the same size", "record", "The projection file "},
    };
    for (const auto &c : cases) {
        ProgramFolder folder(600, 400);
        // The text "record" stands for a projection of the right size tied to the bytes of another
        // chart. Further down, a text with no first character stands for a projection of 800 by
        // 401, which does not fit this 600 by 400 chart; other texts are written as they are.
        if (c.text && QByteArray(c.text) == "record")
            writeProjection(folder, GnomonicProjection(48, 58, 40, 600, 400).description() +
                                        ChartFileRecord("the bytes of another chart"));
        else if (c.text)
            writeProjection(folder, *c.text ? QString(c.text)
                                            : GnomonicProjection(48, 58, 40, 800, 401).description());
        auto form = openWindow(folder);
        EXPECT_FALSE(form->Projection()) << c.what;
        EXPECT_NE(form->DisplayedPixels(), nullptr) << c.what << ": the chart is loaded all the same";
        // A projection of another size is passed over in silence, while a malformed file or one
        // made for another chart is reported.
        if (c.logged) {
            EXPECT_TRUE(form->Memo2Text().startsWith(c.logged)) << c.what << ": " << form->Memo2Text().toStdString();
        } else {
            EXPECT_TRUE(form->Memo2Text().isEmpty()) << c.what << ": " << form->Memo2Text().toStdString();
        }
        triggerSkyCommand(*form, "SkyPanel1");
        EXPECT_TRUE(form->SkyPanelWidget()->isVisible());
        EXPECT_TRUE(form->SkyPanelWidget()->pointerText().contains("no projection")) << c.what;
        markAndSave(*form, QPoint(100, 120), QPoint(350, 260));
        EXPECT_EQ(form->StatusText(), "Saved Successfully.") << c.what;
        // Both answers are 1: without a projection the trail is still saved, but its sky columns
        // stay null instead of holding made-up positions.
        EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select ob_start_ra is null, ob_projection is null from OB_StarShow"),
                  (QList<QStringList>{{"1", "1"}}))
            << c.what;
    }
}

TEST(SkyWindow, PanelFollowsThePointerAndShowsTheTrail)
{
    ProgramFolder folder(601, 401);
    writeProjection(folder, LoadedChart.description());
    auto form = openWindow(folder);
    SkyPanel *panel = form->SkyPanelWidget();
    EXPECT_FALSE(panel->isVisible()) << "it opens only when the user opens it";
    triggerSkyCommand(*form, "SkyPanel1");
    ASSERT_TRUE(panel->isVisible());
    // The centre pixel's centre is the projection's centre, 03h 12.0m, +58.0.
    QTest::mouseMove(form->ui()->Image1, QPoint(300, 200));
    // An hour of right ascension is 15 degrees, so the centre at 48 degrees reads 48 / 15 = 3.2
    // hours, or 03h 12.0m. Pixel (300, 200) is the middle one because 601 / 2 = 300.5 and 401 / 2
    // = 200.5.
    EXPECT_TRUE(panel->pointerText().contains("03h 12.0m (48.00")) << panel->pointerText().toStdString();
    EXPECT_TRUE(panel->pointerText().contains("+58.0")) << panel->pointerText().toStdString();
    QTest::mouseMove(form->ui()->Image1, QPoint(20, 200));
    EXPECT_FALSE(panel->pointerText().contains("03h 12.0m")) << "it follows the pointer";

    doubleClickChart(*form, QPoint(300, 200));
    doubleClickChart(*form, QPoint(300, 100));
    // Straight up the chart is north: the direction is 0, the length 100 pixels' worth.
    const QString trail = panel->trailText();
    // A direction a hair west of north is just under 360 and is rounded up to 360.0, so both
    // readings are right.
    EXPECT_TRUE(trail.contains("direction 0.0") || trail.contains("direction 360.0")) << trail.toStdString();
    // A gnomonic chart's scale grows away from its centre, so the expected length is measured on
    // the sky and not taken from a fixed number of pixels per degree.
    const double length = AngularDistance(LoadedChart.pixelToSky({300, 200}), LoadedChart.pixelToSky({300, 100}));
    EXPECT_TRUE(trail.contains(QString("Length\t%1").arg(length, 0, 'f', 1))) << trail.toStdString();

    // Dragged like the search panel; a press on its text starts nothing.
    const QPoint before = panel->pos();
    // The press lies 3 pixels inside the lower right corner, clear of the text. The pointer then
    // goes 20 left and 10 up, and the panel has to move by just that.
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(panel->width() - 3, panel->height() - 3));
    QTest::mouseMove(panel, QPoint(panel->width() - 23, panel->height() - 13));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(panel->width() - 23, panel->height() - 13));
    EXPECT_EQ(panel->pos(), before + QPoint(-20, -10));
}

TEST(SkyWindow, NewChartKeepsThePreviousChartAndReloadsTheView)
{
    // The new chart is drawn from the star catalogue, so there is nothing to test without it.
    if (!QFileInfo::exists(DefaultStarCatalogue))
        GTEST_SKIP() << "no star catalogue here";
    ProgramFolder folder(601, 401);
    writeProjection(folder, LoadedChart.description());
    // Read before the command replaces the chart, to compare with the backup byte for byte.
    const QByteArray oldChart = readFileBytes(folder.file("SkyChart.BMP"));
    writeFileBytes(folder.file("showers.csv"), "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                                               "MON,Monocerotids,11-27,12-17,12-09,257,100,8,,,41,3.0,2\n");
    auto form = openWindow(folder);
    // Chosen before the dialog opens, since the dialog takes its radiant date from here. The 14th
    // of December lies within the shower's activity, 11-27 to 12-17, and its radiant at RA 100,
    // Dec +8 is about 18 degrees from the new centre (84, -1), inside the 50 degree field.
    form->ui()->MonthCalendar1->setSelectedDate(QDate(2025, 12, 14));
    QTimer::singleShot(0, [&] {
        auto *dialog = form->findChild<NewChartDialog *>("NewChartDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_DOUBLE_EQ(dialog->field->value(), 40) << "the present chart's values are proposed";
        EXPECT_TRUE(dialog->radiants->isChecked());
        EXPECT_EQ(dialog->radiantsOn->date(), QDate(2025, 12, 14)) << "the entry panel's date";
        dialog->ra->setValue(84);
        dialog->dec->setValue(-1);
        dialog->field->setValue(50);
        dialog->width->setValue(800);
        dialog->height->setValue(500);
        dialog->accept();
    });
    triggerSkyCommand(*form, "NewChart1");
    EXPECT_EQ(readFileBytes(folder.file("SkyChart.1.BMP")), oldChart);
    EXPECT_TRUE(QFile::exists(folder.file("SkyChart.1.projection")));
    ASSERT_NE(form->DisplayedPixels(), nullptr);
    // The window must show the new chart at once, without being opened again.
    EXPECT_EQ(form->DisplayedPixels()->size(), QSize(800, 500));
    ASSERT_TRUE(form->Projection());
    EXPECT_DOUBLE_EQ(form->Projection()->centre().ra, 84);
    EXPECT_TRUE(form->StatusText().contains("SkyChart.1.BMP")) << form->StatusText().toStdString();
    // Labelled, with the night's radiants (the Monocerotids' near Orion) in their red ink.
    int radiantInk = 0;
    // Counts the pixels of exactly red 150, green 0, blue 0; the mask drops the alpha byte. More
    // than 20 of them means a drawn mark or label and not a stray pixel.
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 800; ++x)
            radiantInk += (form->DisplayedPixels()->pixel(x, y) & 0xFFFFFF) == 0x960000;
    EXPECT_GT(radiantInk, 20);

    // A second new chart never overwrites the first backup.
    QTimer::singleShot(0, [&] { form->findChild<NewChartDialog *>("NewChartDialog")->accept(); });
    // The dialog is accepted just as proposed. The backup takes the next number, 2, and the first
    // backup must still hold the original chart.
    triggerSkyCommand(*form, "NewChart1");
    EXPECT_EQ(readFileBytes(folder.file("SkyChart.1.BMP")), oldChart);
    EXPECT_TRUE(QFile::exists(folder.file("SkyChart.2.BMP")));
}

namespace {

// One shower, active from 07-17 to 08-24, with its radiant at RA 48, Dec +70. That is 12 degrees
// due north of LoadedChart's centre (48, +58), so a trail along the chart's middle column points
// straight to or from it. The drift columns are left empty.
const char *OneShowerTable = "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                             "PER,Perseids,07-17,08-24,08-12,140,48,70,,,59,2.2,150\n";

// Puts the date and the three time fields in as given, without checking them. The panel's shower
// can be read straight afterwards; no further call is needed.
void setEntryTime(TForm1 &form, QDate date, const char *h, const char *m, const char *s)
{
    form.ui()->MonthCalendar1->setSelectedDate(date);
    form.ui()->EditOBHOUR->setText(h);
    form.ui()->EditOBMIN->setText(m);
    form.ui()->EditOBSEC->setText(s);
}

} // namespace

TEST(SkyWindow, TheTrailsShowerFollowsTheEntrysDateAndTime)
{
    ProgramFolder folder(601, 401);
    writeProjection(folder, LoadedChart.description());
    writeFileBytes(folder.file("showers.csv"), OneShowerTable); // the data folder's own table
    auto form = openWindow(folder);
    triggerSkyCommand(*form, "SkyPanel1");
    SkyPanel *panel = form->SkyPanelWidget();
    // From the centre straight down the chart: south, away from the radiant 12 degrees north.
    doubleClickChart(*form, QPoint(300, 200));
    // Rows count downwards, so y = 300 is south of y = 200. Traced back, the trail runs up the
    // middle column to the radiant at +70.
    doubleClickChart(*form, QPoint(300, 300));
    setEntryTime(*form, QDate(2025, 8, 12), "22", "00", "00");
    EXPECT_TRUE(panel->associationText().contains("PER Perseids")) << panel->associationText().toStdString();
    ASSERT_TRUE(panel->useShowerButton()->isVisible());
    QTest::mouseClick(panel->useShowerButton(), Qt::LeftButton);
    EXPECT_EQ(form->ui()->cbb1->currentText(), "Perseids");
    // Taking over the shower must leave the typed time alone.
    EXPECT_EQ(form->ui()->EditOBHOUR->text(), "22");

    // In October the shower is not active: sporadic. An incomplete time says so.
    setEntryTime(*form, QDate(2025, 10, 15), "22", "00", "00");
    // The 15th of October lies outside 07-17 to 08-24, so the same trail no longer belongs to the
    // shower although its path still fits.
    EXPECT_TRUE(panel->associationText().contains("SPO")) << panel->associationText().toStdString();
    EXPECT_FALSE(panel->useShowerButton()->isVisible());
    // 88 is no valid second, so there is no time to judge the shower by.
    form->ui()->EditOBSEC->setText("88");
    EXPECT_TRUE(panel->associationText().contains("type the time"));

    // Running towards the radiant: it is ahead, and the panel says which rule excluded it.
    QTest::mouseClick(form->ui()->btn2, Qt::LeftButton);
    // The same two pixels in the opposite order: now the radiant lies ahead of the trail.
    doubleClickChart(*form, QPoint(300, 300));
    doubleClickChart(*form, QPoint(300, 200));
    // The August date and a full time are needed again; with October or a second of 88 the radiant
    // rule would never be reached.
    setEntryTime(*form, QDate(2025, 8, 12), "22", "00", "00");
    EXPECT_TRUE(panel->associationText().contains("SPO"));
    EXPECT_TRUE(panel->associationText().contains("PER: radiant not behind the start")) << panel->associationText().toStdString();
}

TEST(SkyWindow, RadiantsAreDrawnForTheLastSearchAndClearedWithTheChart)
{
    ProgramFolder folder(601, 401);
    writeProjection(folder, LoadedChart.description());
    writeFileBytes(folder.file("showers.csv"), OneShowerTable);
    // Trails from a radiant in the chart, stored with their sky positions.
    TrailMaker make(5);
    // The black pixels are counted around this same pixel further down, so the two places must
    // change together.
    const SkyPosition radiant = LoadedChart.pixelToSky(QPoint(250, 180));
    QStringList values;
    for (int i = 0; i < 80; ++i) {
        const SkyTrailEnds t = make.member(radiant, 5, 15, 1);
        // The minute wraps at 60: i = 5 gives 22:05:00, and i = 60 gives 22:00:00 once more. The
        // last 20 times are therefore repeats, and ob_no is what tells the rows apart.
        values << QString("(%1, '2025-08-12 22:%2:00', 'Red', %3, %4, %5, %6)")
                      .arg(i + 1)
                      .arg(i % 60, 2, 10, QChar('0'))
                      .arg(t.start.ra, 0, 'f', 6)
                      .arg(t.start.dec, 0, 'f', 6)
                      .arg(t.end.ra, 0, 'f', 6)
                      .arg(t.end.dec, 0, 'f', 6);
    }
    // The pixel columns are left out, so the radiant can be found from the sky positions alone.
    queryRows(folder.file("SkyDB.mdb"), "insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_start_ra, ob_start_dec, "
                                        "ob_end_ra, ob_end_dec) values " + values.join(','));
    auto form = openWindow(folder);
    // Radiants are worked out from the trails of the last search; before there is one, the command
    // has to say so.
    triggerSkyCommand(*form, "Radiants1");
    EXPECT_TRUE(form->SkyPanelWidget()->notesText().contains("search first")) << form->SkyPanelWidget()->notesText().toStdString();

    form->ui()->grp2->show();
    form->ui()->cbb_Query->setEditText("ShowAll");
    QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
    // Taken after the search, so the trails drawn by it are in both images and a difference comes
    // from the radiants.
    const QImage before = form->DisplayedPixels()->copy();
    triggerSkyCommand(*form, "Radiants1");
    const QString notes = form->SkyPanelWidget()->notesText();
    EXPECT_TRUE(notes.contains("Radiants of 80 trails")) << notes.toStdString();
    // The first radiant listed holds all 80 trails, as they were made from a single point.
    EXPECT_TRUE(notes.contains("\n1\tRA ") && notes.contains(", 80 trails")) << notes.toStdString();
    EXPECT_NE(*form->DisplayedPixels(), before) << "drawn through the chart canvas";
    // The peak's cross lies within a degree (15 pixels here) of the radiant's pixel.
    auto black = [](const QImage &image) {
        int n = 0;
        // Rows 165 to 195 and columns 235 to 265 are 15 pixels to each side of (250, 180). With
        // 601 pixels for 40 degrees, a degree is about 15 pixels.
        for (int y = 165; y <= 195; ++y)
            for (int x = 235; x <= 265; ++x)
                n += image.pixel(x, y) == qRgb(0, 0, 0);
        return n;
    };
    // Measured against the picture before, because stars' labels or trails may already have put
    // black pixels there.
    EXPECT_GE(black(*form->DisplayedPixels()), black(before) + 20);
    triggerMenuCommand(*form, "Clear1");
    EXPECT_EQ(*form->DisplayedPixels(), form->CleanChart().pixels) << "the clean chart removes it";
}

TEST(SkyWindow, ObserverSettingsAreKeptInTheDatabaseAndSetTheTimeScale)
{
    ProgramFolder folder(601, 401);
    auto form = openWindow(folder);
    // Saved through the store before the dialog is opened: a dialog that wrote back only the
    // fields it shows would lose this value.
    ObserverSettings zhrSet;
    zhrSet.zhr.minLm = 6.1; // set from the command line; the dialog does not show it
    form->Store().SaveSettings(zhrSet);
    QTimer::singleShot(0, [&] {
        auto *dialog = form->findChild<ObserverSettingsDialog *>("ObserverSettingsDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->offset->value(), 0) << "UT until the observer says otherwise";
        // With no number set the field shows words, so that a missing observer number is not taken
        // for a real one.
        EXPECT_EQ(dialog->observerId->text(), "not known");
        dialog->observerId->setValue(4821);
        dialog->name->setText("Ada");
        // Typed in small letters on purpose; the database is expected to hold it in capitals.
        dialog->code->setText("lovad");
        dialog->siteKnown->setChecked(true);
        dialog->latitude->setValue(51.5);
        dialog->longitude->setValue(-0.12);
        dialog->offset->setValue(120);
        dialog->accept();
    });
    triggerSkyCommand(*form, "ObserverSettings1");
    // Ordered by name the rows are imo_code, observer_name and utc_offset_minutes, hence LOVAD,
    // Ada and 120.
    EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select value from ObserverSettings where name in "
                                                  "('observer_name', 'imo_code', 'utc_offset_minutes') order by name"),
              (QList<QStringList>{{"LOVAD"}, {"Ada"}, {"120"}}));
    const ObserverSettings kept = form->Store().Settings();
    // The site is optional and is there because siteKnown was ticked; the ASSERT guards the access
    // below.
    ASSERT_TRUE(kept.site);
    EXPECT_DOUBLE_EQ(kept.site->latitude, 51.5);
    EXPECT_EQ(kept.imoObserverId, 4821);
    EXPECT_DOUBLE_EQ(kept.zhr.minLm, 6.1) << "what the dialog does not show stays";

    // F5 now stamps UT + 2 hours.
    doubleClickChart(*form, QPoint(10, 10));
    doubleClickChart(*form, QPoint(20, 20));
    // A fixed clock makes the result independent of when the test runs. 23:30:15 UT plus 120
    // minutes is 01:30:15 on the next day, so the fields read 01, 30 and 15, with the leading zero
    // and past midnight.
    form->setClock([] { return QDateTime(QDate(2025, 8, 12), QTime(23, 30, 15), Qt::UTC); });
    form->EntryTimeStamp();
    EXPECT_EQ(form->ui()->EditOBHOUR->text() + form->ui()->EditOBMIN->text() + form->ui()->EditOBSEC->text(), "013015");
}

TEST(SkyWindow, ThePanelNeverClipsAndForgetsAGoneTrailsShower)
{
    ProgramFolder folder(601, 401);
    writeProjection(folder, LoadedChart.description());
    auto form = openWindow(folder);
    triggerSkyCommand(*form, "SkyPanel1");
    SkyPanel *panel = form->SkyPanelWidget();
    ASSERT_TRUE(panel->isVisible());
    // The panel's geometry is given in its parent's coordinates, the same as this rectangle, so
    // the two can be compared directly.
    const QRect view = panel->parentWidget()->rect();
    // Many radiant lines, some too long for one line: all inside the panel, the panel inside the view.
    QStringList notes;
    for (int i = 1; i <= 12; ++i)
        notes << QString("%1. RA 112.4  Dec +32.9  %2 trails, nearest GEM Geminids 0.4\u00B0 from the peak of the "
                         "density map")
                     .arg(i)
                     .arg(40 - i);
    panel->showNotes(notes.join('\n'));
    EXPECT_TRUE(view.contains(panel->geometry())) << "the panel stays inside the chart's view";
    const QFontMetrics metrics = panel->fontMetrics();
    // The height the notes need when wrapped to the panel's width less 16 pixels. The 1 << 20 is
    // simply tall enough that only the width forces a wrap.
    const int textHeight = metrics.boundingRect(QRect(0, 0, panel->width() - 16, 1 << 20),
                                                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs,
                                                notes.join('\n')).height();
    // Four more lines are asked for, because the notes are not the only text in the panel.
    EXPECT_GE(panel->height(), textHeight + 4 * metrics.lineSpacing()) << "every wrapped line fits";

    // A marked trail's shower is forgotten with the trail: Escape, Cancel Draw, New Chart.
    for (const char *how : {"Escape", "CancelDraw1"}) {
        doubleClickChart(*form, QPoint(100, 120));
        // Shown by hand, with the button, so that there is a shower to forget without a shower
        // table or an entry time.
        panel->showAssociation("Shower\tGEM Geminids: 1.0\u00B0 from the path, D 20.0\u00B0", true);
        // Covers two stages: Escape is pressed in the entry's number field after both ends are
        // marked, Cancel Draw is chosen while only the start is.
        if (QByteArray(how) == "Escape") {
            doubleClickChart(*form, QPoint(300, 260));
            QTest::keyClick(form->ui()->Edit_OBNO, Qt::Key_Escape);
        } else {
            triggerMenuCommand(*form, how);
        }
        EXPECT_TRUE(panel->associationText().isEmpty()) << how;
        EXPECT_TRUE(panel->trailText().isEmpty()) << how;
        EXPECT_FALSE(panel->useShowerButton()->isVisible()) << how;
    }
}

TEST(SkyWindow, ASearchDrawsTrailsOfAnotherChartWhereThisChartShowsTheirEnds)
{
    ProgramFolder folder(601, 401);
    writeProjection(folder, LoadedChart.description());
    // Another centre, field and size than LoadedChart, so pixels stored with this projection mean
    // nothing on the present chart.
    const QString earlierChart = GnomonicProjection(84, 20, 60, 2400, 1700).description();
    // delta Persei to Mirfak, both on this chart.
    const SkyPosition deltaPer{55.7313, 47.7876}, mirfak{51.0807, 49.8612};
    // Every row has stored pixels; the sky ends may be missing, as in trails saved without a
    // projection.
    struct Row {
        const char *what;
        QPoint pixelStart, pixelEnd;
        std::optional<SkyTrailEnds> sky;
        QString projection;
    };
    // The first two rows share their sky ends, and the second's stored pixels are not where those
    // stars lie, so it shows which of the two is used. The last row ends at (228, -58), exactly
    // opposite LoadedChart's centre (48, 58): 48 + 180 = 228. A gnomonic projection has no image
    // of that point.
    const Row rows[] = {
        {"another chart's trail", {20, 20}, {60, 40}, SkyTrailEnds{deltaPer, mirfak}, earlierChart},
        {"this chart's trail", {500, 40}, {560, 70}, SkyTrailEnds{deltaPer, mirfak}, LoadedChart.description()},
        {"a trail without sky ends", {40, 330}, {90, 360}, std::nullopt, earlierChart},
        {"an end behind this chart", {500, 330}, {560, 360}, SkyTrailEnds{deltaPer, {228, -58}}, earlierChart},
    };
    for (int i = 0; i < 4; ++i) {
        const Row &r = rows[i];
        // A missing value becomes the bare word null in the SQL, so the column is really null and
        // not zero.
        auto number = [&](std::optional<double> v) { return v ? QString::number(*v, 'f', 6) : QString("null"); };
        // %1 is used twice, as the number and as the minute: i = 0 gives ob_no 1 at 22:01:00.
        // QString reads up to two digits after the sign, so %10 is the tenth value, the
        // projection.
        queryRows(folder.file("SkyDB.mdb"),
                  QString("insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, "
                          "ob_end_px, ob_end_py, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec, ob_projection) "
                          "values (%1, '2025-08-12 22:0%1:00', 'Red', 2, %2, %3, %4, %5, %6, %7, %8, %9, '%10')")
                      .arg(i + 1)
                      .arg(r.pixelStart.x())
                      .arg(r.pixelStart.y())
                      .arg(r.pixelEnd.x())
                      .arg(r.pixelEnd.y())
                      .arg(number(r.sky ? std::optional(r.sky->start.ra) : std::nullopt),
                           number(r.sky ? std::optional(r.sky->start.dec) : std::nullopt),
                           number(r.sky ? std::optional(r.sky->end.ra) : std::nullopt),
                           number(r.sky ? std::optional(r.sky->end.dec) : std::nullopt), r.projection));
    }
    auto form = openWindow(folder);
    form->ui()->grp2->show();
    form->ui()->cbb_Query->setEditText("ShowAll");
    QTest::mouseClick(form->ui()->btn3, Qt::LeftButton);
    const QImage drawn = form->DisplayedPixels()->copy();
    const QImage &clean = form->CleanChart().pixels;
    // Counts the pixels that differ from the clean chart in a 9 by 9 square round p; zero means
    // that nothing was drawn there. Points outside the image are skipped.
    auto changedAround = [&](QPoint p) {
        int n = 0;
        for (int y = p.y() - 4; y <= p.y() + 4; ++y)
            for (int x = p.x() - 4; x <= p.x() + 4; ++x)
                n += clean.valid(x, y) && drawn.pixel(x, y) != clean.pixel(x, y);
        return n;
    };
    // The projection's own pixels of the two stars, computed here.
    const QPointF start = *LoadedChart.project(deltaPer.ra, deltaPer.dec), end = *LoadedChart.project(mirfak.ra, mirfak.dec);
    // The floor gives the pixel that contains the point: 320.7 lies in pixel 320. It is the
    // reverse of adding half a pixel to reach a pixel's middle.
    const QPoint startPixel(int(std::floor(start.x())), int(std::floor(start.y())));
    const QPoint endPixel(int(std::floor(end.x())), int(std::floor(end.y())));
    EXPECT_GT(changedAround(startPixel), 0) << rows[0].what;
    EXPECT_GT(changedAround(endPixel), 0) << rows[0].what;
    // Both rows are Red with magnitude 2, so their end markers look alike and the pixel at the
    // middle of each must have the same colour. A marker that was one pixel off could show another
    // colour here.
    EXPECT_EQ(drawn.pixel(endPixel), drawn.pixel(QPoint(560, 70))) << "the end marker lands on the star's own pixel";
    EXPECT_EQ(changedAround({60, 40}), 0) << rows[0].what << ": not at its stored pixels";
    EXPECT_GT(changedAround({560, 70}), 0) << rows[1].what;
    EXPECT_GT(changedAround({90, 360}), 0) << rows[2].what;
    // With one end that cannot be projected the whole trail is left out. It must not fall back on
    // its stored pixels either, since those belong to the earlier chart.
    EXPECT_EQ(changedAround({560, 360}), 0) << rows[3].what;
    EXPECT_EQ(changedAround({500, 330}), 0) << rows[3].what;
    // The report keeps every row.
    EXPECT_EQ(QString::fromUtf8(readFileBytes(folder.file("Report.txt"))).count('\n'), 4);
}
