/*
 * Checks the fireball and observations dialogs through the real main window, over a database
 * filled with three stations' plots of one known fireball. The fixture supplies the rows and also
 * the true heights, so the solved trajectory can be compared with what it was built from. Each
 * test opens a window on its own folder, inserts the rows and then drives a dialog inside a
 * callback by clicks, keys and direct calls. Fatal checks inside a callback leave only the
 * callback, not the test.
 */
#include "app/fireball_dialog.h"
#include "app/observations_dialog.h"
#include "sky/fireball_fixture.h"
#include "support/test_support.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fireball_fixture;

namespace {

// 17 significant digits let a double survive the trip through decimal text unchanged, so the
// stored angles are exactly the fixture's.
QString sql(double v) { return QString::number(v, 'g', 17); }

// The fixture's fireball stored as three observers' rows, each in a session at its site, with
// an unrelated meteor of the first station a minute later.
void storeFireball(const QString &db)
{
    // The loop pairs stations[i] with plots[i], so it relies on both lists having the same order,
    // and on each of the three sights having a trail.
    const Fireball f = geminid();
    const QList<StationSight> plots = f.sights();
    for (int i = 0; i < 3; ++i) {
        const Site &s = f.stations[i].site;
        // The first arg fills both %1 markers with the same number; the second call fills %2 to %4
        // together.
        queryRows(db, QStringLiteral("insert into ObservingSession(session_id, observer_name, start_ut, end_ut, latitude, "
                                     "longitude, elevation) values (%1, 'Station %1', '2025-12-13 20:00:00', "
                                     "'2025-12-14 05:00:00', %2, %3, %4)")
                          .arg(i + 1)
                          .arg(sql(s.latitude), sql(s.longitude), sql(s.elevation)));
        const SkyTrailEnds &t = *plots[i].trail;
        // One number serves as plot id, sequence number and session: plot 2 belongs to session 2
        // and so to the second station. The three plots share one time.
        queryRows(db, QStringLiteral("insert into OB_StarShow(ob_id, ob_no, ob_datetime, ob_start_ra, ob_start_dec, "
                                     "ob_end_ra, ob_end_dec, ob_session) values (%1, %1, '2025-12-14 01:23:45', %2, %3, "
                                     "%4, %5, %1)")
                          .arg(i + 1)
                          .arg(sql(t.start.ra), sql(t.start.dec), sql(t.end.ra), sql(t.end.dec)));
    }
    // Plot 4 is in session 1, like plot 1, and 60 seconds later. The search must leave it out of
    // the group, and typing it beside plot 1 must be refused.
    queryRows(db, "insert into OB_StarShow(ob_id, ob_no, ob_datetime, ob_start_ra, ob_start_dec, ob_end_ra, ob_end_dec, "
                  "ob_session) values (4, 4, '2025-12-14 01:24:45', 200, 10, 205, 5, 1)");
}

// The window over a database that holds the fireball.
class FireballWindow : public ::testing::Test {
protected:
    // The folder is declared before the window because the window opens on it; in destruction the
    // window goes first.
    ProgramFolder folder{400, 300};
    std::unique_ptr<TForm1> form = openWindow(folder);
    // Runs after the members are built, so the rows arrive while the window is already open.
    void SetUp() override { storeFireball(folder.file("SkyDB.mdb")); }
};

} // namespace

TEST_F(FireballWindow, FindsTheNightsGroupSolvesItDrawsItAndExportsIt)
{
    const bool ran = inSkyDialog<FireballDialog>(*form, "FireballTrajectory1", "FireballDialog", [&](FireballDialog &d) {
        FireballDialog *dialog = &d;
        EXPECT_FALSE(dialog->exportButton->isEnabled());
        // Another night has nothing.
        dialog->night->setDate(QDate(2025, 12, 10));
        QTest::mouseClick(dialog->findButton, Qt::LeftButton);
        EXPECT_EQ(dialog->groups->rowCount(), 0);
        EXPECT_TRUE(dialog->status->text().startsWith("No group")) << dialog->status->text().toStdString();
        // A night goes by the date of its evening: plots timed 01:23:45 on the 14th are found
        // under the 13th.
        dialog->night->setDate(QDate(2025, 12, 13));
        QTest::mouseClick(dialog->findButton, Qt::LeftButton);
        ASSERT_EQ(dialog->groups->rowCount(), 1) << dialog->status->text().toStdString();
        EXPECT_EQ(dialog->groups->item(0, 0)->text(), "1 2 3");
        // Choosing the group solves it.
        dialog->groups->selectRow(0);
        ASSERT_TRUE(dialog->trajectory().has_value()) << dialog->status->text().toStdString();
        EXPECT_EQ(dialog->keys->text(), "1 2 3");
        EXPECT_EQ(dialog->stations->rowCount(), 3);
        // The height is solved from the plotted trails alone and must come within 0.05 km of the
        // one the fixture started from.
        EXPECT_NEAR(dialog->trajectory()->begin.heightKm, heightOf(geminid().begin), 0.05);
        EXPECT_TRUE(dialog->summary->text().contains(QString::number(heightOf(geminid().begin), 'f', 1)))
            << dialog->summary->text().toStdString();
        EXPECT_TRUE(dialog->exportButton->isEnabled());
        // The picture has the track drawn in the text colour on its background.
        const QImage picture = dialog->picture->grab().toImage();
        const QRgb ink = dialog->picture->palette().color(QPalette::Text).rgb();
        int inked = 0;
        // Only exact matches with the palette's text colour count, so pixels blended at a line's
        // edge add nothing to the total.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += picture.pixel(x, y) == ink;
        EXPECT_GT(inked, 300);

        // Typed keys: a refusal names the problem and clears the result.
        QTest::keyClicks(dialog->keys, " 4");
        // The field now reads "1 2 3 4". Plots 1 and 4 come from the same session, which makes the
        // set unusable.
        QTest::keyClick(dialog->keys, Qt::Key_Return);
        EXPECT_FALSE(dialog->trajectory().has_value());
        EXPECT_TRUE(dialog->status->text().contains("plots of one station")) << dialog->status->text().toStdString();
        EXPECT_FALSE(dialog->exportButton->isEnabled());
        // Two stations are enough for a solution, so dropping the third plot brings the trajectory
        // back.
        dialog->keys->setText("1 2");
        QTest::keyClick(dialog->keys, Qt::Key_Return);
        ASSERT_TRUE(dialog->trajectory().has_value());
        EXPECT_EQ(dialog->stations->rowCount(), 2);

        // The file name's ending picks the format: XML for .kml, a header row of column names for
        // .csv.
        for (const char *name : {"t.kml", "t.csv"}) {
            dialog->exportTo(folder.file(name));
            QFile file(folder.file(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            const QByteArray text = file.readAll();
            EXPECT_TRUE(text.startsWith(QByteArray(name) == "t.kml" ? "<?xml" : "radiant_ra_deg,")) << name;
        }
    });
    ASSERT_TRUE(ran);
}

TEST_F(FireballWindow, TheObservationsDialogKeepsADuration)
{
    const bool ran = inSkyDialog<ObservationsDialog>(*form, "Observations1", "ObservationsDialog", [&](ObservationsDialog &d) {
        ObservationsDialog *dialog = &d;
        dialog->from->setDate(QDate(2025, 12, 1));
        dialog->to->setDate(QDate(2025, 12, 31));
        dialog->selectKey(2);
        // The insert gave no duration, and the null shows as an empty field.
        EXPECT_EQ(dialog->duration->text(), "");
        dialog->duration->setText("fast");
        QTest::mouseClick(dialog->editButton, Qt::LeftButton);
        EXPECT_TRUE(dialog->status->text().startsWith("Error in Duration")) << dialog->status->text().toStdString();
        dialog->duration->setText("1.5");
        QTest::mouseClick(dialog->editButton, Qt::LeftButton);
        EXPECT_TRUE(dialog->status->text().contains("saved")) << dialog->status->text().toStdString();
        dialog->selectKey(2);
        EXPECT_EQ(dialog->duration->text(), "1.5");
    });
    ASSERT_TRUE(ran);
    // Only plot 2 may hold a duration; the refused "fast" must have left nothing behind.
    EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select ob_id, ob_duration from OB_StarShow where ob_duration is not null"),
              (QList<QStringList>{{"2", "1.5"}}));
}
