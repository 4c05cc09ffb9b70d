/*
 * Drives the sessions window, the magnitude plot and the ZHR profile much as an observer would,
 * then checks the database, the exported files and the drawn pixels. Work in the sessions window
 * happens in callbacks given to inSessionsWindow, while meteors are logged through the main
 * window. The two meet in the store: the session open there is the one a newly saved observation
 * joins, so a session has to be opened before logging, or the meteors taken into it afterwards.
 * Tests of the period clock replace the window's time source with a variable and move it by hand.
 */
#include "app/magnitude_plot.h"
#include "app/period_status.h"
#include "app/sessions_dialog.h"
#include "app/zhr_profile_plot.h"
#include "observations/zhr.h"
#include "support/test_support.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QValueAxis>
#include <QFontMetrics>
#include <cmath>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDateTimeEdit>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Saves one observation through the entry panel: shower name, magnitude and time as typed.
void saveObservation(TForm1 &form, int offset, const QString &shower, const QString &magnitude, const QString &hhmmss)
{
    // Two double clicks set the start and the end of the trail, and offset shifts both so that the
    // trails of one test do not coincide. No date is typed, so callers select one in
    // MonthCalendar1 first. The time is cut by position and needs six digits: 001000 gives hour
    // 00, minute 10, second 00.
    doubleClickChart(form, QPoint(40 + offset, 50));
    doubleClickChart(form, QPoint(200, 90 + offset));
    Ui::TForm1 &u = *form.ui();
    u.cbb1->setEditText(shower);
    u.EditOBMAG->setText(magnitude);
    u.EditOBHOUR->setText(hhmmss.mid(0, 2));
    u.EditOBMIN->setText(hhmmss.mid(2, 2));
    u.EditOBSEC->setText(hhmmss.mid(4, 2));
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    // A save that fails shows up here, with the memo's text, rather than later as a wrong count.
    // ASSERT leaves this helper only, not the test that calls it.
    ASSERT_EQ(form.StatusText(), "Saved Successfully.") << form.Memo2Text().toStdString();
}

// QTableWidget::item returns null for a cell that was never given an item, so the cell must
// already have one.
void setCell(QTableWidget *table, int row, int column, const QString &text)
{
    table->item(row, column)->setText(text);
}

// A window whose data folder's shower table holds the Geminids alone, its observer LOVAD at a
// known site.
std::unique_ptr<TForm1> openGeminidWindow(const ProgramFolder &folder, const QString &observerName = QString())
{
    // The table is on disk before the window opens on the folder. Its activity dates, 4 to 20
    // December, cover the nights the tests use.
    writeFileBytes(folder.file("showers.csv"),
                   "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                   "GEM,Geminids,12-04,12-20,12-14,262,112,33,0.974,-0.051,35,2.600,120\n");
    auto form = openWindow(folder);
    // Settings go in through the window's own store once it is open. The number 4821 turns up
    // again in the exported rate lines.
    ObserverSettings settings;
    settings.observerName = observerName;
    settings.imoCode = "LOVAD";
    settings.imoObserverId = 4821;
    settings.site = Site{52.1, 5.2, 10};
    form->Store().SaveSettings(settings);
    return form;
}

// A plot's axes as read: each value axis steps by 1, 2 or 5 times a power of ten, from a tick to a
// tick; an axis of counts by whole numbers. The title's lines fit the chart's width.
void expectReadablePlot(QWidget *plot, const QStringList &countAxes)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // replaced axes go, as in the event loop
    QApplication::processEvents();
    auto *view = plot->findChild<QChartView *>();
    ASSERT_NE(view, nullptr);
    QChart *chart = view->chart();
    for (QAbstractAxis *a : chart->axes()) {
        auto *axis = qobject_cast<QValueAxis *>(a);
        // An axis that is not a value axis, such as one of bar categories, has no numeric step to
        // check.
        if (!axis)
            continue;
        const std::string what = axis->titleText().toStdString();
        ASSERT_GE(axis->tickCount(), 2) << what;
        // Ticks are counted at both ends, hence the minus one: 0 to 100 with 6 ticks gives steps
        // of 20. The check for two ticks above keeps the divisor from being zero.
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        // Splits the step into a power of ten and a mantissa: 20 has a logarithm of 1.30, so the
        // power is 10 and the mantissa 2. The small addend catches a step that rounding left just
        // under a power of ten; without it, 0.0999999999999 would give a mantissa of almost 10.
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / power;
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6)
            << what << ": a step of " << step;
        // std::remainder measures from the nearest multiple, so a minimum a hair below a tick
        // gives a tiny negative number, where fmod would give almost a whole step.
        EXPECT_NEAR(std::remainder(axis->min(), step), 0, 1e-6) << what << ": starts on a tick";
        // A step of 0.5 passes the rule above with mantissa 5, but a count has no halves, so these
        // axes need whole steps and labels without decimals.
        if (countAxes.contains(axis->titleText())) {
            EXPECT_GE(step, 1) << what;
            EXPECT_NEAR(step, std::round(step), 1e-9) << what;
            EXPECT_EQ(axis->labelFormat(), "%.0f") << what;
        }
    }
    // Each line of the title is measured in the title's own font against the chart's width less
    // its left and right margins. One overlong line is enough to fail.
    const QFontMetrics metrics(chart->titleFont());
    const qreal room = chart->size().width() - chart->margins().left() - chart->margins().right();
    for (const QString &line : chart->title().split("<br>"))
        EXPECT_LE(metrics.horizontalAdvance(line), room) << "the title fits: " << line.toStdString();
}

} // namespace

// Follows one night from end to end: session and periods first, then four observations, then
// counts, plot and files. The observations must come after the session is opened, or they would
// not join it.
TEST(SessionsWindow, ASessionIsMadeFilledExportedAndPlotted)
{
    ProgramFolder folder(601, 401);
    auto form = openGeminidWindow(folder, "Ada Lovelace");
    // A night within the Geminids' activity, whatever today is.
    const QDate today(2025, 12, 14);
    form->ui()->MonthCalendar1->setSelectedDate(today);
    const QDateTime midnight(today, QTime(0, 0), Qt::UTC);

    // A new session with two periods, new observations to belong to it.
    EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *dialog) {
        EXPECT_EQ(dialog->imoCode->text(), "LOVAD") << "the observer's own";
        EXPECT_TRUE(dialog->siteKnown->isChecked());
        dialog->start->setDateTime(midnight);
        dialog->end->setDateTime(midnight.addSecs(3 * 3600));
        dialog->city->setText("Utrecht");
        dialog->country->setText("Netherlands");
        QTest::mouseClick(dialog->addButton, Qt::LeftButton);
        QTest::mouseClick(dialog->addButton, Qt::LeftButton);
        ASSERT_EQ(dialog->periods->rowCount(), 2);
        // A new period lasts one hour. The first runs from 00:00 to 01:00, so the second starts at
        // 01:00, still inside the three-hour session.
        EXPECT_EQ(dialog->periods->item(1, 0)->text(), midnight.addSecs(3600).toString("yyyy-MM-dd HH:mm:ss"))
            << "a new period starts where the last one ends";
        // Columns 0 and 1 hold start and end; from column 2 on come Teff, Lm, F and the field's RA
        // and Dec.
        setCell(dialog->periods, 0, 2, "0.9");
        setCell(dialog->periods, 0, 3, "6.2");
        setCell(dialog->periods, 1, 2, "1");
        setCell(dialog->periods, 1, 3, "6.4");
        // A percentage is the obscured part of the sky, not F itself: 20% gives 1 / (1 - 0.2) =
        // 1.25, the figure expected in rate.csv below. The first period leaves the cell as it is
        // and is exported with 1.
        setCell(dialog->periods, 1, 4, "20%");
        // Ticking this box saves the session and opens it in one step, so Save is not clicked
        // before the observations follow.
        dialog->belongs->setChecked(true);
        EXPECT_TRUE(dialog->message->text().startsWith("Saved.")) << dialog->message->text().toStdString();
    }));
    ASSERT_TRUE(form->Store().OpenSession().has_value());

    // Geminids and GEM count as the same shower, and an empty name counts as sporadic. By their
    // times, the first hour gets two GEM and no SPO, the second one of each; the counts and the
    // rate lines below rest on this.
    saveObservation(*form, 0, "Geminids", "2.5", "001000");
    saveObservation(*form, 10, "GEM", "3", "002000");
    saveObservation(*form, 20, "", "4", "011500");
    saveObservation(*form, 30, "Geminids", "1", "013000");

    QTemporaryDir out;
    EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *dialog) {
        EXPECT_TRUE(dialog->belongs->isChecked());
        EXPECT_TRUE(dialog->counts->toPlainText().contains("GEM 2 (ZHR ")) << dialog->counts->toPlainText().toStdString();
        EXPECT_TRUE(dialog->counts->toPlainText().contains("SPO 1"));
        // Stands in for the question about the folder, which would wait for a user's answer.
        dialog->chooseFolder = [&] { return out.path(); };
        QTest::mouseClick(dialog->exportButton, Qt::LeftButton);
        EXPECT_TRUE(dialog->message->text().startsWith("Written")) << dialog->message->text().toStdString();

        QTest::mouseClick(dialog->plotButton, Qt::LeftButton);
        ASSERT_TRUE(dialog->plot);
        MagnitudePlot *plot = dialog->plot;
        ASSERT_TRUE(plot->showShower("GEM"));
        // The plot's bars are the session's counts per class: 1, 2.5 (half in 2 and 3), 3.
        QList<double> expected(14, 0.0);
        // The index is the magnitude class plus 6, so the 14 bars run from -6 to 7. Magnitude 2.5
        // is halved between its neighbours: class 2 gets 0.5 and class 3 gets 1 + 0.5. The mean in
        // the title is (1 + 2.5 + 3) / 3 = 2.17.
        expected[1 + 6] = 1;
        expected[2 + 6] = 0.5;
        expected[3 + 6] = 1.5;
        EXPECT_EQ(plot->barValues(), expected);
        EXPECT_TRUE(plot->title().startsWith("GEM: 3 meteors, mean magnitude 2.17")) << plot->title().toStdString();
        EXPECT_FALSE(plot->showShower("PER")) << "a shower the session did not see";
        plot->choosePath = [&] { return out.filePath("gem.png"); };
        QTest::mouseClick(plot->exportButton, Qt::LeftButton);
        // The ending of the path picks the format: the button has just written a PNG, and this
        // call writes the same plot as SVG.
        plot->exportTo(out.filePath("gem.svg"));
        dialog->belongs->setChecked(false);
    }));
    EXPECT_FALSE(form->Store().OpenSession().has_value()) << "closed in the dialog";

    const QByteArray rate = readFileBytes(out.filePath("rate.csv"));
    const QString first = midnight.toString("yyyy-MM-dd HH:mm:ss"),
                  second = midnight.addSecs(3600).toString("yyyy-MM-dd HH:mm:ss"),
                  third = midnight.addSecs(7200).toString("yyyy-MM-dd HH:mm:ss");
    // The lines are matched from the separator before the observer's number on, so the fields in
    // front of it are not checked. The SPO line with count 0 must be there too: an hour without
    // sporadic meteors is still reported.
    for (const QString &line : {QString(";4821;1;%1;%2;;;0.9;1;6.2;GEM;Visual;2\n").arg(first, second),
                                QString(";4821;1;%1;%2;;;0.9;1;6.2;SPO;Visual;0\n").arg(first, second),
                                QString(";4821;1;%1;%2;;;1;1.25;6.4;GEM;Visual;1\n").arg(second, third),
                                QString(";4821;1;%1;%2;;;1;1.25;6.4;SPO;Visual;1\n").arg(second, third)})
        EXPECT_TRUE(rate.contains(line.toUtf8())) << line.toStdString() << " in\n" << rate.toStdString();
    EXPECT_EQ(QImage(out.filePath("gem.png")).isNull(), false);
    EXPECT_TRUE(readFileBytes(out.filePath("gem.svg")).contains("<svg"));
    EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select count(*) from OB_StarShow where ob_session = 1"),
              (QList<QStringList>{{"4"}}));

    // The plot from the Sky submenu, for the newest session.
    triggerSkyCommand(*form, "MagnitudePlot1");
    // No session is open at this point, so the command has to find the session by itself.
    auto *plot = form->findChild<MagnitudePlot *>("MagnitudePlot");
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->shownShower(), "GEM");
}

// The plot is compared with a table that the test works out through ReadZhrSamples and ZhrProfile.
// The two agree only if the plot also uses bins of 0.25 and the default ZhrSettings, so a change
// of either has to be made here as well.
TEST(SessionsWindow, TheZhrProfileShowsTheTableAndIsDarkAtNight)
{
    ProgramFolder folder(601, 401);
    auto form = openGeminidWindow(folder);
    const ObserverSettings settings = form->Store().Settings();
    // Two observers' sessions on the night of the maximum, two periods each, Geminids by name.
    const QDateTime night(QDate(2025, 12, 14), QTime(0, 0), Qt::UTC);
    for (const char *observer : {"LOVAD", "BABCH"}) {
        ObservingSession s = NewSession(settings, night, night.addSecs(4 * 3600));
        s.imoCode = observer;
        for (int i = 0; i < 2; ++i) {
            ObservingPeriod p;
            // The periods run from 00:00 to 01:00 and from 02:00 to 03:00, with an hour's gap
            // between them.
            p.start = night.addSecs(i * 2 * 3600);
            p.end = p.start.addSecs(3600);
            p.teff = 0.95;
            p.lm = 6.3;
            p.f = 1.0;
            s.periods.append(p);
        }
        // InsertObservation files a meteor under the open session, so the session just saved is
        // opened before its meteors go in. The second pass switches to the other observer's
        // session in the same way.
        form->Store().SetOpenSession(SaveSession(form->Store().Connection(), s));
        for (int m = 0; m < 12; ++m) {
            ObservationRow row;
            // Even m falls in the first period and odd m in the second: m = 4 is 00:09, m = 7 is
            // 02:12. Each period gets six meteors, all within its hour.
            row.ob_datetime = DateTimeValue{QDate(2025, 12, 14), QTime(m % 2 ? 2 : 0, 5 + m)};
            row.ob_starshowname = "GEM";
            row.ob_color = "White";
            row.ob_mag = 2;
            form->Store().InsertObservation(row);
        }
    }
    form->Store().SetOpenSession(std::nullopt);
    const QList<Shower> showers = ReadShowerTable(folder.file("showers.csv"));
    const QList<ZhrBin> table =
        ZhrProfile(ReadZhrSamples(form->Store().Connection(), showers[0], showers, form->Store().Settings(), ZhrSettings(),
                                  QDateTime(), QDateTime()),
                   showers[0].beginLambda, showers[0].endLambda, 0.25);
    ASSERT_FALSE(table.isEmpty());

    triggerSkyCommand(*form, "ZhrProfile1");
    auto *plot = form->findChild<ZhrProfilePlot *>("ZhrProfilePlot");
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(plot->showProfile("GEM", 2025));
    const QList<QPointF> points = plot->zhrPoints();
    const QList<std::pair<double, double>> bars = plot->errorBars();
    const QList<QPointF> observers = plot->observerPoints();
    int withZhr = 0;
    // A bin without a ZHR has neither point nor error bar. withZhr therefore advances only for
    // bins that have one and serves as the index into both lists, while the observer points cover
    // all bins and are compared with the whole table.
    for (const ZhrBin &b : table) {
        if (!b.zhr)
            continue;
        ASSERT_LT(withZhr, points.size());
        EXPECT_NEAR(points[withZhr].y(), *b.zhr, 1e-9) << "the plot's points are the table's";
        // A bar reaches one error below the point and one above, so its length is twice the error.
        EXPECT_NEAR(bars[withZhr].second - bars[withZhr].first, 2 * *b.error, 1e-9);
        ++withZhr;
    }
    EXPECT_EQ(points.size(), withZhr);
    ASSERT_EQ(observers.size(), table.size());
    EXPECT_EQ(observers[0].y(), table[0].observers);
    EXPECT_GE(table[0].observers, 1);
    // Two observers with 12 meteors and 2 periods each make 24 and 4.
    EXPECT_TRUE(plot->title().startsWith("GEM 2025: 24 meteors in 4 periods")) << plot->title().toStdString();
    expectReadablePlot(plot, {"observers"});

    QTemporaryDir out;
    for (const char *name : {"profile.png", "profile.svg"}) {
        // The callback holds a reference to the loop's own variable, so it is set anew in each
        // pass and used before the pass ends.
        plot->choosePath = [&] { return out.filePath(name); };
        QTest::mouseClick(plot->exportButton, Qt::LeftButton);
        EXPECT_GT(QFileInfo(out.filePath(name)).size(), 1000) << name;
    }
    EXPECT_FALSE(QImage(out.filePath("profile.png")).isNull());

    // At night every pixel of the plot is dim red: no green or blue, red within the step.
    plot->setNightVision(25);
    // What the event loop does before a paint: replaced axes go, the chart lays itself out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // Only the chart view is captured. The loops keep the highest channel values found, so one
    // bright pixel anywhere is enough to fail.
    QImage chartOnly = plot->findChild<QChartView *>()->grab().toImage();
    int chartGreenBlue = 0, chartRed = 0;
    for (int y = 0; y < chartOnly.height(); ++y)
        for (int x = 0; x < chartOnly.width(); ++x) {
            const QRgb p = chartOnly.pixel(x, y);
            chartGreenBlue = std::max({chartGreenBlue, qGreen(p), qBlue(p)});
            chartRed = std::max(chartRed, qRed(p));
        }
    EXPECT_LE(chartGreenBlue, 8);
    // A quarter of 255 is 63 in whole numbers, and 3 more are allowed, so red may reach 66. The
    // lower bound that follows is needed because an entirely black picture would pass the other
    // two checks.
    EXPECT_LE(chartRed, 255 / 4 + 3);
    EXPECT_GT(chartRed, 20) << "still readable";
    QTest::keyClick(plot, Qt::Key_Escape);
    // Closing may delete the plot, so the window's children are asked first; the pointer is used
    // only if the list still holds a plot.
    EXPECT_TRUE(form->findChildren<ZhrProfilePlot *>().isEmpty() || !plot->isVisible());
}

// Three meteors are saved while no session exists and are taken into one afterwards. The period is
// timed by a clock that the test moves itself, so its start, end and break are exact to the
// second.
TEST(SessionsWindow, ANightKeptByTheClockWithTheObserversShowersAndMeteorsTakenAfterwards)
{
    ProgramFolder folder(601, 401);
    auto form = openGeminidWindow(folder, "Ada Lovelace");
    const QDate today(2025, 12, 13);
    form->ui()->MonthCalendar1->setSelectedDate(today);
    // Three meteors logged before any session exists.
    saveObservation(*form, 0, "GEM", "2", "221000");
    saveObservation(*form, 10, "GEM", "3", "222000");
    saveObservation(*form, 20, "", "4", "224500");
    const QDateTime evening(today, QTime(22, 0), Qt::UTC);

    // Set when the callback starts, and asserted after it, so the test cannot pass without the
    // checks inside having been reached.
    bool ran = false;
    EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *dialog) {
        ran = true;
        dialog->start->setDateTime(evening);
        dialog->end->setDateTime(evening.addSecs(2 * 3600));
        dialog->city->setText("Utrecht");
        dialog->country->setText("Netherlands");
        // Periods by the clock: 22:00 start, a break from 22:15 to 22:21, the end at 22:45.
        QDateTime clock = evening;
        // The window asks this function for the time, so assigning to clock between two clicks
        // lets minutes pass without waiting.
        form->setClock([&] { return clock; });
        QTest::mouseClick(dialog->startButton, Qt::LeftButton);
        EXPECT_FALSE(dialog->startButton->isEnabled());
        clock = evening.addSecs(15 * 60);
        // One button both starts and ends the break: the first click comes at 22:15, the second at
        // 22:21.
        QTest::mouseClick(dialog->breakButton, Qt::LeftButton);
        clock = evening.addSecs(21 * 60);
        QTest::mouseClick(dialog->breakButton, Qt::LeftButton);
        clock = evening.addSecs(45 * 60);
        QTest::mouseClick(dialog->endButton, Qt::LeftButton);
        ASSERT_EQ(dialog->periods->rowCount(), 1);
        EXPECT_EQ(dialog->periods->item(0, 0)->text(), evening.toString("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(dialog->periods->item(0, 1)->text(), evening.addSecs(45 * 60).toString("yyyy-MM-dd HH:mm:ss"));
        // 45 - 6 = 39 minutes, and 39 / 60 = 0.65 hours.
        EXPECT_EQ(dialog->periods->item(0, 2)->text(), "0.65") << "45 minutes less a 6-minute break";
        dialog->periods->item(0, 3)->setText("6.2");
        // The typed value has to win over the 0.65 from the clock, and the query after the dialog
        // reads 0.6 back.
        dialog->periods->item(0, 2)->setText("0.6"); // Teff stays the observer's to correct

        // Adding a period: the keyboard in its first cell. Removing one asks first; Cancel keeps it.
        QTest::mouseClick(dialog->addButton, Qt::LeftButton);
        EXPECT_EQ(dialog->periods->currentRow(), 1);
        EXPECT_EQ(dialog->periods->currentColumn(), 0);
        EXPECT_EQ(dialog->focusWidget(), dialog->periods);
        EXPECT_TRUE(clickAndCancelTheQuestion([&] { QTest::mouseClick(dialog->removeButton, Qt::LeftButton); }));
        EXPECT_EQ(dialog->periods->rowCount(), 2);
        // As long as confirm is not replaced, a question appears, as the Cancel case above shows.
        // This version answers yes at once, so the row goes without one.
        dialog->confirm = [](const QString &) { return true; };
        QTest::mouseClick(dialog->removeButton, Qt::LeftButton);
        EXPECT_EQ(dialog->periods->rowCount(), 1);
        // These cells are the RA and Dec of the field; the query at the end finds them in field_ra
        // and field_dec.
        dialog->periods->item(0, 5)->setText("100");
        dialog->periods->item(0, 6)->setText("20");

        // The observer watched the Geminids only (ticked by default: active and up).
        ASSERT_EQ(dialog->watched->count(), 1);
        EXPECT_EQ(dialog->watched->item(0)->checkState(), Qt::Checked);

        // The meteors logged before the session: taken, and counted.
        QTest::mouseClick(dialog->takeButton, Qt::LeftButton);
        // The session lasts from 22:00 to midnight and so covers all three meteors. The one at
        // 22:45 lies exactly on the end of the period and is taken too.
        EXPECT_TRUE(dialog->message->text().startsWith("Took 3 meteor(s)")) << dialog->message->text().toStdString();
        EXPECT_TRUE(dialog->counts->toPlainText().contains("GEM 2")) << dialog->counts->toPlainText().toStdString();
        // The shower is unticked only after the meteors were taken, and the three of them stay
        // with the session all the same.
        dialog->watched->item(0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(dialog->saveButton, Qt::LeftButton);
    }));
    ASSERT_TRUE(ran);
    const QString db = folder.file("SkyDB.mdb");
    EXPECT_EQ(queryRows(db, "select count(*) from OB_StarShow where ob_session = 1"), (QList<QStringList>{{"3"}}));
    EXPECT_EQ(queryRows(db, "select teff, lm, field_ra, field_dec from ObservingPeriod"),
              (QList<QStringList>{{"0.6", "6.2", "100", "20"}}));
    EXPECT_EQ(queryRows(db, "select watched from ObservingSession"), (QList<QStringList>{{""}})) << "none ticked";
}

// The title gives r from 30 meteors on: 29 must say that there are too few. The report is put
// together by hand, so neither a database nor the main window is involved.
TEST(SessionsWindow, TheMagnitudePlotGivesROnlyFromThirtyMeteorsAndClosesWithEscape)
{
    for (const int meteors : {29, 30}) {
        SessionReport report;
        report.lm = 6.5;
        ShowerCount gem{"GEM", meteors, {}};
        // Runs through the magnitudes 1 to 4 in turn, which fills the classes about evenly: 29
        // meteors give 8, 7, 7 and 7.
        for (int i = 0; i < meteors; ++i)
            gem.magnitudes.add(1 + i % 4);
        report.totals = {gem};
        // The plot has no parent and no later delete; closing it is what must destroy it, by key
        // in one pass and by button in the other.
        auto *plot = new MagnitudePlot(report);
        plot->show();
        ASSERT_TRUE(plot->showShower("GEM"));
        EXPECT_EQ(plot->title().contains("r = "), meteors >= 30) << plot->title().toStdString();
        expectReadablePlot(plot, {"meteors"});
        if (meteors < 30) {
            EXPECT_TRUE(plot->title().contains("too few meteors for r")) << plot->title().toStdString();
        }
        // QPointer becomes null when its object is destroyed, so it can still be asked once the
        // plot itself is gone.
        QPointer<MagnitudePlot> alive(plot);
        if (meteors == 29) {
            QTest::keyClick(plot, Qt::Key_Escape);
        } else {
            QTest::mouseClick(plot->closeButton, Qt::LeftButton);
        }
        // A deletion put off with deleteLater waits for an event loop, and none is running here,
        // so the pending deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << "closed (and gone) with " << (meteors == 29 ? "Escape" : "Close");
    }
}

// One rule for a period's values: the sessions window and `vellumsky-tool session … period` give
// the same verdict on the same inputs.
TEST(SessionsWindow, ThePeriodRulesAreTheToolsToo)
{
    ProgramFolder folder(601, 401);
    auto form = openGeminidWindow(folder);
    // Refused are an Lm of 12, of -1 or in letters, an F below 1, a Teff of 30 hours in a one-hour
    // period, an RA without Dec and an RA of 400. So is a sky obscured to 100 %, for which 1 / (1
    // - 1) has no value.
    const struct {
        const char *teff, *lm, *f, *ra, *dec;
        bool accepted;
    } cases[] = {
        {"0.9", "6.2", "", "", "", true},     {"1", "12", "", "", "", false},       {"1", "6", "0.5", "", "", false},
        {"30", "6", "", "", "", false},       {"1", "6", "100 %", "", "", false},   {"1", "6", "20%", "", "", true},
        {"1", "6", "", "100", "", false},     {"1", "-1", "", "", "", false},       {"1", "6", "1.5", "100", "20", true},
        {"1", "6", "", "400", "20", false},   {"1", "six", "", "", "", false},
    };
    const QDateTime midnight(QDate(2025, 12, 14), QTime(0, 0), Qt::UTC);
    for (const auto &c : cases) {
        const QString what = QString("Teff %1, Lm %2, F %3, RA %4, Dec %5").arg(c.teff, c.lm, c.f, c.ra, c.dec);
        bool savedByDialog = false;
        EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *dialog) {
            dialog->start->setDateTime(midnight);
            dialog->end->setDateTime(midnight.addSecs(3 * 3600));
            // All cases use the same main window, so the table is emptied before each one. Add
            // then makes a period from 00:00 to 01:00, the same hour that is passed to the tool
            // below.
            dialog->periods->setRowCount(0);
            QTest::mouseClick(dialog->addButton, Qt::LeftButton);
            ASSERT_EQ(dialog->periods->rowCount(), 1);
            const char *values[] = {c.teff, c.lm, c.f, c.ra, c.dec};
            for (int column = 2; column <= 6; ++column) {
                // setCell needs an item to write to, so a cell that has none gets one first.
                // Columns 2 to 6 take values 0 to 4, hence the shift by two.
                if (!dialog->periods->item(0, column))
                    dialog->periods->setItem(0, column, new QTableWidgetItem);
                setCell(dialog->periods, 0, column, values[column - 2]);
            }
            QTest::mouseClick(dialog->saveButton, Qt::LeftButton);
            savedByDialog = dialog->message->text().startsWith("Saved.");
        }));

        QStringList arguments{"session", folder.file("SkyDB.mdb"), "period", "1", "--start", "2025-12-14 00:00", "--end",
                              "2025-12-14 01:00", "--teff", c.teff, "--lm", c.lm};
        // The window has one cell where the tool has two options: 20% becomes --obscured 20, while
        // 1.5 becomes --f 1.5. Trimming before and after the sign is cut off turns 100 % into a
        // plain 100. An empty cell means that the option is left out, and the same goes for RA and
        // Dec.
        const QString f = QString(c.f).trimmed();
        if (f.endsWith('%'))
            arguments << "--obscured" << f.chopped(1).trimmed();
        else if (!f.isEmpty())
            arguments << "--f" << f;
        if (*c.ra)
            arguments << "--ra" << c.ra;
        if (*c.dec)
            arguments << "--dec" << c.dec;
        // The tool works on the same database file as the window, and its exit code is its
        // verdict: 0 means accepted.
        const int code = runProgram(VELLUMSKY_TOOL, arguments);
        EXPECT_EQ(savedByDialog, c.accepted) << "the window, " << what.toStdString();
        EXPECT_EQ(code == 0, c.accepted) << "the tool, " << what.toStdString() << " (exit " << code << ")";
    }
}

// A period saved again from the window keeps its times to the second and its Teff and F as stored.
TEST(SessionsWindow, APeriodSavedAgainKeepsItsSecondsAndDecimals)
{
    ProgramFolder folder(601, 401);
    auto form = openGeminidWindow(folder);
    const QString db = folder.file("SkyDB.mdb");
    ObservingSession s = NewSession(form->Store().Settings(), QDateTime(QDate(2025, 12, 13), QTime(22, 30), Qt::UTC),
                                    QDateTime(QDate(2025, 12, 14), QTime(2, 0), Qt::UTC));
    ObservingPeriod p;
    // From 22:45:07 to 23:40:14 is 3307 seconds, or 0.919 hours. Teff is set to 0.917 instead, so
    // a save that worked it out anew from the times would be noticed.
    p.start = QDateTime(QDate(2025, 12, 13), QTime(22, 45, 7), Qt::UTC);
    p.end = QDateTime(QDate(2025, 12, 13), QTime(23, 40, 14), Qt::UTC);
    p.teff = 0.917;
    p.lm = 6.35;
    // A third of the sky obscured gives an F of about 1 / 0.67 = 1.4925, which has no short
    // decimal form. Saving the rounded text of a cell in its place would change the stored value.
    p.f = ObservingPeriod::factorForObscured(33);
    s.periods << p;
    form->Store().SaveSession(s);
    const QString periods = "select start_ut, end_ut, teff, lm, cloud_factor from ObservingPeriod";
    const QList<QStringList> before = queryRows(db, periods);
    // value(0) gives an empty list when there is no row, so the comparison fails instead of
    // reading past the end.
    ASSERT_EQ(before.value(0).mid(0, 3), (QStringList{"2025-12-13 22:45:07", "2025-12-13 23:40:14", "0.917"}));
    EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *dialog) {
        const int index = dialog->sessions->findData(s.key);
        ASSERT_GE(index, 0);
        dialog->sessions->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which QComboBox sends only for a choice made by
        // the user. The signal is emitted by hand so that the dialog acts as if the session had
        // been picked.
        emit dialog->sessions->activated(index);
        ASSERT_EQ(dialog->periods->rowCount(), 1);
        QTest::mouseClick(dialog->saveButton, Qt::LeftButton);
        EXPECT_TRUE(dialog->message->text().startsWith("Saved.")) << dialog->message->text().toStdString();
    }));
    EXPECT_EQ(queryRows(db, periods), before);
}

// A night on the clock: the period started from the main window runs while meteors are logged,
// survives a restart in the middle of a break, is ended from the sessions window left open while
// logging, and the Lm typed afterwards is not lost when that window closes.
TEST(SessionsWindow, ThePeriodClockRunsWhileLoggingAndThroughARestart)
{
    ProgramFolder folder(601, 401);
    const QString db = folder.file("SkyDB.mdb");
    const QDate day(2025, 12, 13);
    // Lives outside the block below, so the windows before and after the restart read the same
    // clock. The end of the block destroys the first window, which plays the part of the program
    // ending.
    QDateTime clock(day, QTime(22, 30), Qt::UTC);
    qint64 session = 0;
    {
        auto form = openGeminidWindow(folder, "Ada Lovelace");
        form->setClock([&] { return clock; });
        form->ui()->MonthCalendar1->setSelectedDate(day);
        EXPECT_FALSE(form->PeriodPanel()->shown()) << "no clock, the status bar as it always was";
        EXPECT_EQ(form->findChild<QLabel *>("stat1Panel0")->width(), 910);

        // F6 from the chart: no session open, so a new one is made and opened.
        form->ui()->Image1->setFocus();
        // Qt matches a window's shortcuts only while that window is active, so focus on the chart
        // alone might not be enough for F6.
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form->ui()->Image1, Qt::Key_F6);
        ASSERT_TRUE(form->Store().OpenSession().has_value()) << form->PeriodPanel()->text().toStdString();
        session = *form->Store().OpenSession();
        EXPECT_TRUE(form->PeriodPanel()->shown());
        EXPECT_TRUE(form->PeriodPanel()->text().contains("Period started 22:30:00 UT in a new, open session"))
            << form->PeriodPanel()->text().toStdString();
        // The running period is kept in the database and not just in memory, which is how the
        // window opened later can pick it up.
        EXPECT_EQ(queryRows(db, "select value from ObserverSettings where name = 'running_period'"),
                  (QList<QStringList>{{QString("%1;2025-12-13 22:30:00;0;0;").arg(session)}}))
            << "stored the moment it starts";

        // Logging goes on; the meteor joins the open session; the clock keeps running.
        saveObservation(*form, 0, "GEM", "2", "224000");
        EXPECT_EQ(form->StatusText(), "Saved Successfully.") << "the Parts' message keeps its panel";
        clock = clock.addSecs(20 * 60);
        triggerSkyCommand(*form, "BreakPeriod1");
        // From 22:30 to 22:50 is 20 minutes, and 20 / 60 = 0.333 hours. The break begins only now,
        // so nothing is taken off yet.
        EXPECT_TRUE(form->PeriodPanel()->text().contains("Period 0:20:00  Teff 0.333 h  1 break (on a break since 22:50 UT)"))
            << form->PeriodPanel()->text().toStdString();
        const QLabel *panel = form->findChild<QLabel *>("stat1Period");
        ASSERT_NE(panel, nullptr);
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width()) << "not cut";
        // QRect::right is the last pixel still inside, so the panel beside it begins one further
        // on.
        EXPECT_EQ(form->findChild<QLabel *>("stat1Panel0")->geometry().right() + 1, panel->x()) << "beside the message";
    } // the program ends in the middle of the break

    // Ten minutes go by with no window open, all of them within the break.
    clock = QDateTime(day, QTime(23, 0), Qt::UTC);
    // openWindow is used here, not openGeminidWindow, so the shower table and the settings are
    // those already in the folder.
    auto form = openWindow(folder);
    form->setClock([&] { return clock; });
    form->ui()->MonthCalendar1->setSelectedDate(day);
    form->Store().ForgetSettings();
    triggerSkyCommand(*form, "BreakPeriod1"); // back from the break
    EXPECT_TRUE(form->PeriodPanel()->text().contains("Resumed 23:00:00 UT"))
        << form->PeriodPanel()->text().toStdString();
    // The period now lasts 30 minutes, but the break from 22:50 to 23:00 is taken off: 30 - 10 =
    // 20, so Teff still reads 0.333 h.
    EXPECT_TRUE(form->PeriodPanel()->text().contains("Period 0:30:00  Teff 0.333 h  1 break"))
        << "the period ran on through the restart: " << form->PeriodPanel()->text().toStdString();
    ASSERT_EQ(form->Store().OpenSession(), session) << "the open session comes back too";

    EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *dialog) {
        EXPECT_EQ(dialog->currentKey(), session);
        EXPECT_FALSE(dialog->startButton->isEnabled()) << "a period runs";
        EXPECT_EQ(dialog->breakButton->text(), "Break");
        // A meteor logged with the sessions window open.
        saveObservation(*form, 10, "GEM", "3", "230500");
        // The end, from the sessions window: the period joins the table and the database at once.
        clock = QDateTime(day, QTime(23, 25, 14), Qt::UTC);
        QTest::mouseClick(dialog->endButton, Qt::LeftButton);
        // From 22:30:00 to 23:25:14 is 3314 seconds; less the 600 of the break, 2714 / 3600 =
        // 0.754 hours.
        EXPECT_TRUE(dialog->message->text().contains("Teff 0.754 h")) << dialog->message->text().toStdString();
        ASSERT_EQ(dialog->periods->rowCount(), 1);
        EXPECT_EQ(dialog->periods->item(0, 1)->text(), "2025-12-13 23:25:14");
        EXPECT_EQ(queryRows(db, "select start_ut, end_ut, teff from ObservingPeriod"),
                  (QList<QStringList>{{"2025-12-13 22:30:00", "2025-12-13 23:25:14", "0.754"}}));
        // The stored clock has to go together with the end of the period, since a row left here
        // would still describe it as running.
        EXPECT_EQ(queryRows(db, "select count(*) from ObserverSettings where name = 'running_period'"),
                  (QList<QStringList>{{"0"}}));
        EXPECT_TRUE(dialog->startButton->isEnabled());
        EXPECT_FALSE(form->PeriodPanel()->text().contains("Period 0:")) << "no period runs";

        // Start from the main window with the sessions window open: its buttons follow.
        triggerSkyCommand(*form, "StartPeriod1");
        // The period was started outside the dialog, so its buttons must follow the state of the
        // clock and not just their own clicks. The row count after the end shows that the table
        // follows as well.
        EXPECT_FALSE(dialog->startButton->isEnabled());
        EXPECT_TRUE(dialog->endButton->isEnabled());
        clock = clock.addSecs(600);
        triggerSkyCommand(*form, "EndPeriod1");
        EXPECT_EQ(dialog->periods->rowCount(), 2);

        // The Lm typed after the period: closing asks; Cancel keeps the window and the edit.
        dialog->periods->item(0, 3)->setText("6.2");
        EXPECT_TRUE(dialog->hasUnsavedEdits());
        const QString asked = clickAndAnswerTheQuestion([&] { dialog->close(); }, QMessageBox::Cancel);
        EXPECT_TRUE(asked.contains("not saved")) << asked.toStdString();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->periods->item(0, 3)->text(), "6.2");
        // Save: stored, and the window closes.
        clickAndAnswerTheQuestion([&] { QTest::keyClick(dialog, Qt::Key_Escape); }, QMessageBox::Save);
    }));
    // No Lm was typed for the second period, and it is stored as 0. Sorting by start keeps the two
    // rows in a fixed order.
    EXPECT_EQ(queryRows(db, "select lm from ObservingPeriod order by start_ut"), (QList<QStringList>{{"6.2"}, {"0"}}));
    // One meteor was logged before the restart, at 22:40, and one after it, at 23:05 with the
    // sessions window open.
    EXPECT_EQ(queryRows(db, QString("select count(*) from OB_StarShow where ob_session = %1").arg(session)),
              (QList<QStringList>{{"2"}}))
        << "both meteors joined the open session";
    EXPECT_FALSE(form->PeriodPanel()->text().contains("Period 0:"));

    // Discard: the edit is gone.
    EXPECT_TRUE(inSessionsWindow(*form, [&](SessionsDialog *dialog) {
        dialog->city->setText("Utrecht");
        // QLineEdit::setText does not emit textEdited, so the signal that a user's typing would
        // send is emitted by hand.
        emit dialog->city->textEdited("Utrecht");
        clickAndAnswerTheQuestion([&] { QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close), Qt::LeftButton); },
                                  QMessageBox::Discard);
    }));
    // The city was not filled in at any earlier save, so an empty value shows that Utrecht never
    // reached the database.
    EXPECT_EQ(queryRows(db, "select city from ObservingSession"), (QList<QStringList>{{""}}));
}
