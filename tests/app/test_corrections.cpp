/*
 * Saves three observations through the main window, then edits and deletes them in the
 * observations dialog and compares the database before and after. The dialog's rows are found by
 * the keys read from the table, so the snapshot taken before the dialog opens is the reference for
 * each later check. Inside the dialog the order matters: the refused edits come first and must
 * leave the snapshot intact, then one edit is accepted, then one row is deleted. A separate short
 * test keeps two lists of colours equal.
 */
#include "app/observations_dialog.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The offset shifts one coordinate of each end of the trail, so each saved row has pixels of its
// own: offset 10 gives (50, 50) to (200, 100). The minute is fixed at 30, so hour "03" is stored
// as 03:30:00.
void saveAt(TForm1 &form, int offset, const QString &hour, const QString &magnitude)
{
    doubleClickChart(form, QPoint(40 + offset, 50));
    doubleClickChart(form, QPoint(200, 90 + offset));
    Ui::TForm1 &u = *form.ui();
    u.EditOBMAG->setText(magnitude);
    u.EditOBHOUR->setText(hour);
    u.EditOBMIN->setText("30");
    u.EditOBSEC->setText("00");
    u.Memo1->setPlainText("first try");
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    ASSERT_EQ(form.StatusText(), "Saved Successfully.");
}

} // namespace

// Comparing string lists checks the order as well as the names, so a reordered combo box fails
// too.
TEST(Corrections, TheEntryPanelListMatchesTheCorrectionsColours)
{
    ProgramFolder folder(200, 100);
    auto form = openWindow(folder);
    QStringList offered;
    for (int i = 0; i < form->ui()->cbb_color->count(); ++i)
        offered << form->ui()->cbb_color->itemText(i);
    EXPECT_EQ(offered, EntryColours());
}

TEST(Corrections, TheObservationsDialogEditsAndDeletesUnderTheEntryChecks)
{
    ProgramFolder folder(601, 401);
    auto form = openWindow(folder);
    saveAt(*form, 0, "01", "3");
    saveAt(*form, 10, "03", "2");
    saveAt(*form, 20, "02", "4");
    const QString db = folder.file("SkyDB.mdb");
    const QString columns = "select ob_id, ob_no, ob_mag, ob_comment, ob_start_px, ob_start_py, ob_end_px, ob_end_py, "
                            "ob_datetime, ob_persiandate from OB_StarShow order by ob_id";
    // Sorted by ob_id, the rows stand in the order of saving: stored[0] is 01:30, stored[1] is
    // 03:30 and stored[2] is 02:30.
    const QList<QStringList> stored = queryRows(db, columns);
    ASSERT_EQ(stored.size(), 3);

    const bool ran = inSkyDialog<ObservationsDialog>(*form, "Observations1", "ObservationsDialog", [&](ObservationsDialog &d) {
        ObservationsDialog *dialog = &d;
        // Newest first by time: 03:30, 02:30, 01:30.
        EXPECT_EQ(dialog->listedKeys(), (QList<qint64>{stored[1][0].toLongLong(), stored[2][0].toLongLong(),
                                                       stored[0][0].toLongLong()}));
        EXPECT_EQ(dialog->table->item(0, 3)->text(), "03:30:00");
        // A range without them lists nothing.
        const QDate today = dialog->to->date();
        // A range from tomorrow to five days ahead leaves out the observations just saved;
        // yesterday to today brings them back.
        dialog->from->setDate(today.addDays(1));
        dialog->to->setDate(today.addDays(5));
        EXPECT_TRUE(dialog->listedKeys().isEmpty());
        dialog->from->setDate(today.addDays(-1));
        dialog->to->setDate(today);
        ASSERT_EQ(dialog->listedKeys().size(), 3);

        dialog->selectKey(stored[2][0].toLongLong());
        EXPECT_EQ(dialog->magnitude->text(), "4");
        // The first bad field is named on the dialog's status line; nothing changes.
        const struct {
            const char *magnitude, *hour;
            const char *message;
        } refused[] = {{"x", "02", "Error in Magnitude ... "}, {"1", "24", "Error in Hour ... "}, {"", "99", "Error in Magnitude ... "}};
        // The third case has two bad fields, an empty magnitude and hour 99, and shows that the
        // magnitude is checked before the hour.
        for (const auto &c : refused) {
            dialog->magnitude->setText(c.magnitude);
            dialog->hour->setText(c.hour);
            QTest::mouseClick(dialog->editButton, Qt::LeftButton);
            EXPECT_EQ(dialog->status->text(), c.message);
            EXPECT_EQ(queryRows(db, columns), stored);
        }
        // The value is typed key by key, so the minus sign and the point must pass whatever
        // filters the field's key input.
        dialog->magnitude->clear();
        QTest::keyClicks(dialog->magnitude, "-0.5");
        // The last refused case left 99 in the hour. Putting 02 back keeps the row's date-time as
        // it was, which the final comparison relies on.
        dialog->hour->setText("02");
        dialog->comment->setPlainText("  corrected  ");
        QTest::mouseClick(dialog->editButton, Qt::LeftButton);
        EXPECT_TRUE(dialog->status->text().contains("saved")) << dialog->status->text().toStdString();
        EXPECT_EQ(dialog->table->item(dialog->table->currentRow(), 4)->text(), "-0.5");

        // Delete asks first, and Cancel is what Enter chooses.
        dialog->selectKey(stored[0][0].toLongLong());
        EXPECT_TRUE(clickAndCancelTheQuestion([&] { QTest::mouseClick(dialog->deleteButton, Qt::LeftButton); }));
        EXPECT_EQ(dialog->listedKeys().size(), 3);
        // The replaced question answers yes only when its text has the expected words, so a
        // differently worded question would leave the row in place and fail the count.
        dialog->confirm = [](const QString &question) { return question.contains("Delete observation"); };
        QTest::mouseClick(dialog->deleteButton, Qt::LeftButton);
        EXPECT_EQ(dialog->listedKeys().size(), 2);
    });
    ASSERT_TRUE(ran);

    const QList<QStringList> after = queryRows(db, columns);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], stored[1]) << "the untouched row stays";
    EXPECT_EQ(after[1][2], "-0.5");
    EXPECT_EQ(after[1][3], "corrected");
    // Columns from index 4 on are the four pixel coordinates and the two dates; the magnitude and
    // comment before them were edited.
    EXPECT_EQ(after[1].mid(4), stored[2].mid(4)) << "pixels and date-time stay";
}
