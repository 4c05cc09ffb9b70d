#include "app/photo_commands.h"
#include "chart/bitmap_file.h"
#include "photo/plate_solver.h"
#include "sky/gnomonic_projection.h"
#include "support/photo_fixture.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Picks the file in the file dialog the command brings up.
void openPhotographThroughTheMenu(TForm1 &form, const QString &path)
{
    bool picked = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        picked = true;
    });
    triggerSkyCommand(form, "OpenPhotograph1");
    ASSERT_TRUE(picked) << "no file dialog came";
}

// Chooses Solve Photograph, lets `fill` set the dialog, presses Solve.
void solveThroughTheMenu(TForm1 &form, const std::function<void(QDialog &)> &fill)
{
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "SolvePhotographDialog")
            return;
        asked = true;
        fill(*dialog);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    triggerSkyCommand(form, "SolvePhotograph1");
    ASSERT_TRUE(asked) << "no solve dialog came";
}

// Waits for the solve to end, the window's event loop running meanwhile; the outcome.
bool solveEnded(TForm1 &form, QSignalSpy &ended, int *ticksMeanwhile = nullptr)
{
    QTimer tick;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    if (!ended.wait(240000)) {
        ADD_FAILURE() << "the solve did not end: " << form.StatusText().toStdString();
        return false;
    }
    if (ticksMeanwhile)
        *ticksMeanwhile = ticks;
    return ended.takeFirst().at(0).toBool();
}

void search(TForm1 &form, const QString &name)
{
    form.ui()->grp2->show();
    form.ui()->cbb_Query->setEditText(name);
    QTest::mouseClick(form.ui()->btn3, Qt::LeftButton);
}

// Pixels within 4 of a point that differ from the clean picture.
int changedAround(TForm1 &form, QPoint p)
{
    const QImage &drawn = *form.DisplayedPixels(), &clean = form.CleanChart().pixels;
    int n = 0;
    for (int y = p.y() - 4; y <= p.y() + 4; ++y)
        for (int x = p.x() - 4; x <= p.x() + 4; ++x)
            n += clean.valid(x, y) && drawn.pixel(x, y) != clean.pixel(x, y);
    return n;
}

QPoint pixelOf(QPointF plane) { return QPoint(int(std::floor(plane.x())), int(std::floor(plane.y()))); }

} // namespace

// The night's photograph, opened and solved through the window: a meteor marked on it is stored
// with the RA/Dec the photograph shows, naming the photograph by its content, and a search draws
// it back on the photograph and on a chart of the same sky.
TEST(PhotoWindow, ATrailMarkedOnASolvedPhotographIsStoredOnTheSkyAndDrawnBackOnItAndOnAChart)
{
    ProgramFolder folder(601, 401);
    const GnomonicProjection chart(80, 25, 60, 601, 401);
    writeFileBytes(folder.file("SkyChart.projection"), chart.description().toUtf8());
    const SyntheticPhoto synthetic{1200, 800, {80, 25}, 30, 20, false, 1e-3};
    const QString photo = folder.file("meteor.png");
    ASSERT_TRUE(synthetic.write(photo));
    auto form = openWindow(folder);
    ASSERT_TRUE(form->Projection());

    openPhotographThroughTheMenu(*form, photo);
    ASSERT_EQ(form->DisplayedPixels()->size(), QSize(1200, 800));
    EXPECT_DOUBLE_EQ(form->ChartZoom(), 2.0 / 3) << "the whole photograph in the view";
    EXPECT_FALSE(form->Projection()) << "not solved yet";
    EXPECT_TRUE(form->StatusText().contains("not solved")) << form->StatusText().toStdString();

    QSignalSpy ended(&form->Photographs(), &PhotoCommands::solveEnded);
    solveThroughTheMenu(*form, [](QDialog &dialog) {
        auto *low = dialog.findChild<QDoubleSpinBox *>("fieldLow"), *high = dialog.findChild<QDoubleSpinBox *>("fieldHigh");
        EXPECT_EQ(low->value(), 5) << "nothing known of the camera: a wide guess";
        low->setValue(24);
        high->setValue(36);
        auto *near = dialog.findChild<QCheckBox *>("nearChartCentre");
        EXPECT_TRUE(near->isEnabled()) << "the chart's centre was kept when the photograph was opened";
        near->setChecked(true);
    });
    EXPECT_TRUE(form->Photographs().solving());
    EXPECT_TRUE(form->findChild<QPushButton *>("CancelSolve")->isVisible());
    // A meteor flies meanwhile: its trail is marked at 100 % while the solver works.
    const QPoint start(300, 500), end(700, 350);
    triggerSkyCommand(*form, "ActualSize1");
    doubleClickChart(*form, start);
    doubleClickChart(*form, end);
    ASSERT_TRUE(form->ui()->grp1->isVisible());
    int ticks = 0;
    ASSERT_TRUE(solveEnded(*form, ended, &ticks)) << form->StatusText().toStdString() << "\n" << form->Memo2Text().toStdString();
    EXPECT_GT(ticks, 3) << "the window's events ran while the solver worked";
    EXPECT_FALSE(form->findChild<QPushButton *>("CancelSolve")->isVisible());
    EXPECT_TRUE(form->StatusText().contains("solved in")) << form->StatusText().toStdString();
    ASSERT_TRUE(form->Projection());
    EXPECT_TRUE(QFile::exists(SolutionPath(photo)));
    // The catalogue's stars are circled over the photograph.
    const QImage original(photo);
    int greener = 0;
    for (int y = 0; y < 800; y += 2)
        for (int x = 0; x < 1200; x += 2)
            greener += qGreen(form->DisplayedPixels()->pixel(x, y)) > qRed(form->DisplayedPixels()->pixel(x, y)) + 60;
    EXPECT_GT(greener, 200);

    EXPECT_EQ(form->ChartZoom(), 1) << "the view stays as the observer left it";
    EXPECT_TRUE(form->ui()->grp1->isVisible()) << "the entry stays open";
    EXPECT_EQ(form->TrailEnd(), end);
    for (QLineEdit *time : {form->ui()->EditOBHOUR, form->ui()->EditOBMIN, form->ui()->EditOBSEC})
        time->setText("1");
    QTest::mouseClick(form->ui()->btn1, Qt::LeftButton);
    ASSERT_EQ(form->StatusText(), "Saved Successfully.");
    const QList<QStringList> rows = queryRows(folder.file("SkyDB.mdb"),
                                              "select ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec, ob_projection, "
                                              "ob_start_px, ob_end_py from OB_StarShow");
    ASSERT_EQ(rows.size(), 1);
    const SkyPosition skyStart{rows[0][0].toDouble(), rows[0][1].toDouble()}, skyEnd{rows[0][2].toDouble(), rows[0][3].toDouble()};
    // Where the rendering put those sky positions: the marked pixels, within a fraction of one.
    const QPointF truthStart = *synthetic.pixelOf(skyStart), truthEnd = *synthetic.pixelOf(skyEnd);
    EXPECT_LT(std::hypot(truthStart.x() - start.x(), truthStart.y() - start.y()), 0.7);
    EXPECT_LT(std::hypot(truthEnd.x() - end.x(), truthEnd.y() - end.y()), 0.7);
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(readFileBytes(photo), QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(rows[0][4].startsWith("projection = photo\nphoto_sha256 = " + sha)) << rows[0][4].left(120).toStdString();
    EXPECT_FALSE(rows[0][4].contains(folder.path())) << "the photograph is named by its content, not its path";
    EXPECT_EQ(rows[0][5], "300");
    EXPECT_EQ(rows[0][6], "350");

    // Back on the chart: the trail is drawn where the chart shows its sky ends.
    triggerSkyCommand(*form, "ShowChart1");
    ASSERT_EQ(form->DisplayedPixels()->size(), QSize(601, 401));
    EXPECT_EQ(form->ChartZoom(), 1) << "the chart at 100 % again";
    ASSERT_TRUE(form->Projection());
    EXPECT_TRUE(form->Projection()->description().startsWith("projection = gnomonic"));
    search(*form, "ShowAll");
    const QPoint chartStart = pixelOf(*chart.project(skyStart.ra, skyStart.dec)), chartEnd = pixelOf(*chart.project(skyEnd.ra, skyEnd.dec));
    EXPECT_GT(changedAround(*form, chartStart), 0);
    EXPECT_GT(changedAround(*form, chartEnd), 0);
    EXPECT_EQ(changedAround(*form, start), 0) << "not at the photograph's pixels";

    // The photograph opened again keeps its solution: the trail comes back at its own pixels.
    openPhotographThroughTheMenu(*form, photo);
    ASSERT_TRUE(form->Projection());
    search(*form, "ShowAll");
    EXPECT_GT(changedAround(*form, start), 0);
    EXPECT_GT(changedAround(*form, end), 0);
}

// Clouds, a missing solver and a Cancel: each says so plainly, and the photograph can still be
// marked, without sky positions. Its EXIF time, with the camera clock's offset, is offered.
TEST(PhotoWindow, APhotographThatDoesNotSolveSaysWhyAndCanStillBeMarked)
{
    ProgramFolder folder(601, 401);
    const QString blank = folder.file("clouds.jpg");
    QImage grey(1200, 800, QImage::Format_RGB32);
    grey.fill(qRgb(40, 40, 45));
    writeFileBytes(blank, JpegWithExif(grey, "2026:08:12 23:59:55", "Canon", "EOS 6D", 24));
    const QString stars = folder.file("stars.fits");
    ASSERT_TRUE((SyntheticPhoto{1200, 800, {200, 50}, 30, -40, false, 0}.write(stars)));
    auto form = openWindow(folder);
    ObserverSettings settings = form->Store().Settings();
    settings.cameraClockOffsetSeconds = 7.5;
    settings.cameraSensorWidthMm = 36;
    form->Store().SaveSettings(settings);
    QSignalSpy ended(&form->Photographs(), &PhotoCommands::solveEnded);

    openPhotographThroughTheMenu(*form, blank);
    // The field from the lens: 24 mm on a 36 mm sensor.
    EXPECT_NEAR(form->Photographs().fieldHint().lowDeg, 73.74 / 1.25, 0.1);
    SolveRequest request;
    request.fieldLowDeg = 20;
    request.fieldHighDeg = 40;
    request.limitSeconds = 60;
    form->Photographs().startSolving(request);
    EXPECT_FALSE(solveEnded(*form, ended));
    EXPECT_TRUE(form->StatusText().startsWith("clouds.jpg: Not solved")) << form->StatusText().toStdString();
    EXPECT_TRUE(form->Memo2Text().contains("clouds.jpg: Not solved")) << "and in the log";
    EXPECT_FALSE(QFile::exists(SolutionPath(blank)));

    // Marked anyway: the photograph's time plus the camera's 7.5 s, across midnight.
    triggerSkyCommand(*form, "ActualSize1");
    doubleClickChart(*form, QPoint(100, 100));
    doubleClickChart(*form, QPoint(200, 150));
    ASSERT_TRUE(form->ui()->grp1->isVisible());
    EXPECT_EQ(form->ui()->EditOBHOUR->text(), "00");
    EXPECT_EQ(form->ui()->EditOBMIN->text(), "00");
    EXPECT_EQ(form->ui()->EditOBSEC->text(), "02");
    EXPECT_EQ(form->ui()->MonthCalendar1->selectedDate(), QDate(2026, 8, 13));
    QTest::mouseClick(form->ui()->btn1, Qt::LeftButton);
    ASSERT_EQ(form->StatusText(), "Saved Successfully.");
    const QList<QStringList> rows =
        queryRows(folder.file("SkyDB.mdb"), "select ob_start_ra, ob_projection, ob_start_px from OB_StarShow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "NULL") << "no sky position without a solution";
    EXPECT_EQ(rows[0][1], "NULL");
    EXPECT_EQ(rows[0][2], "100");

    // Without the solver the window says what to install.
    openPhotographThroughTheMenu(*form, stars);
    request.solver = "/nonexistent/solve-field";
    form->Photographs().startSolving(request);
    EXPECT_FALSE(solveEnded(*form, ended));
    EXPECT_TRUE(form->StatusText().contains("install the Debian packages astrometry.net")) << form->StatusText().toStdString();

    // A hint far from the truth keeps the solver searching: Cancel ends it.
    request.solver = "solve-field";
    request.fieldLowDeg = 2;
    request.fieldHighDeg = 3;
    request.limitSeconds = 300;
    form->Photographs().startSolving(request);
    QTest::qWait(1500);
    ASSERT_TRUE(form->Photographs().solving());
    QTest::mouseClick(form->findChild<QPushButton *>("CancelSolve"), Qt::LeftButton);
    EXPECT_FALSE(solveEnded(*form, ended));
    EXPECT_EQ(form->StatusText(), "stars.fits: Cancelled.");
    EXPECT_FALSE(form->Photographs().solving());

    // Quitting while it solves ends the solver's processes too.
    form->Photographs().startSolving(request);
    QTest::qWait(1500);
    ASSERT_TRUE(form->Photographs().solving());
    form.reset();
    QProcess ps;
    ps.start("ps", {"-eo", "args"});
    ASSERT_TRUE(ps.waitForFinished(10000));
    EXPECT_FALSE(QString::fromLocal8Bit(ps.readAllStandardOutput()).contains(folder.path())) << "a solver process is left";
}
