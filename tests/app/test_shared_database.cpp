/*
 * Runs the chart window on a PostgreSQL database and holds it against the same window on its own
 * SkyDB.mdb. The choice travels through the settings key "database/shared": a test writes it,
 * directly or through the dialog, and a window opened afterwards takes it up, so the key has to be
 * there before openWindow. The tests that need a server skip without one; the one on refused
 * choices needs none, because the window falls back to the file. Results are read from the
 * window's texts and asked of the database itself.
 */
#include "app/shared_database_dialog.h"
#include "support/test_database.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The user's choice of a shared database, for the windows opened while it lives.
class SharedDatabaseSetting {
public:
    // A default QSettings refers to the application's settings, so a window opened later in this
    // process sees the value without being handed it.
    explicit SharedDatabaseSetting(const QString &uri) { QSettings().setValue("database/shared", uri); }
    // Takes the choice away even when an ASSERT leaves the test early; otherwise the next test's
    // window would find it.
    ~SharedDatabaseSetting() { QSettings().remove("database/shared"); }
};

// Three trails saved and searched: the report the window writes.
QByteArray saveThreeAndSearch(TForm1 &form)
{
    // The start moves 30 pixels right and the end 20 down each time: (40, 50) to (200, 90), (70,
    // 50) to (200, 110), (100, 50) to (200, 130). No two trails are alike.
    for (int i = 0; i < 3; ++i) {
        markAndSave(form, QPoint(40 + 30 * i, 50), QPoint(200, 90 + 20 * i));
        EXPECT_EQ(form.StatusText(), "Saved Successfully.") << form.Memo2Text().toStdString();
    }
    form.ui()->cbb_Query->setEditText("ShowAll");
    QTest::mouseClick(form.ui()->btn3, Qt::LeftButton);
    // The folder comes from a dynamic property which the caller must set on the form first;
    // without it the path would be a bare "Report.txt" in the working directory.
    return readFileBytes(form.property("programFolder").toString() + "Report.txt");
}

} // namespace

TEST(SharedDatabase, SavesAndSearchesAsTheFileDoes)
{
    TestDatabase shared(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(shared);
    ProgramFolder fileFolder(601, 401);
    // This window is opened before the setting exists, so it works on the file and its report is
    // the reference for the shared run.
    auto fileWindow = openWindow(fileFolder);
    fileWindow->setProperty("programFolder", fileFolder.path());
    const QByteArray fileReport = saveThreeAndSearch(*fileWindow);
    // Two empty reports would compare equal, so the reference has to hold something.
    ASSERT_FALSE(fileReport.isEmpty());

    SharedDatabaseSetting setting(shared.location());
    // No database file at all: the shared database is the one in use.
    ProgramFolder folder(601, 401, true, false);
    auto form = openWindow(folder);
    form->setProperty("programFolder", folder.path());
    EXPECT_EQ(form->Store().Target(), shared.target());
    EXPECT_EQ(saveThreeAndSearch(*form), fileReport) << "the same report, line for line";
    // Equal reports alone do not tell where the rows went; the count on the server does.
    EXPECT_EQ(shared.rows("select count(*) from OB_StarShow"), (QList<QStringList>{{"3"}}));
    EXPECT_FALSE(QFile::exists(folder.file("SkyDB.mdb")));
}

TEST(SharedDatabase, ASaveWhileTheServerIsAwayKeepsTheEntryAndTheNextOneWorks)
{
    TestDatabase shared(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(shared);
    SharedDatabaseSetting setting(shared.location());
    ProgramFolder folder(601, 401, true, false);
    auto form = openWindow(folder);
    markAndSave(*form, QPoint(40, 50), QPoint(200, 90));
    ASSERT_EQ(form->StatusText(), "Saved Successfully.");

    // This fills the entry without saving it, so that the connection can be cut between typing and
    // Save.
    markAndFillEntry(*form, QPoint(60, 70), QPoint(220, 110), "long train, typed at the eyepiece", "2");
    Ui::TForm1 &u = *form->ui();
    shared.dropConnections(false); // the server goes away
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    EXPECT_NE(form->StatusText(), "Saved Successfully.");
    EXPECT_TRUE(form->Memo2Text().contains("not saved")) << form->Memo2Text().toStdString();
    EXPECT_TRUE(u.grp1->isVisible()) << "the entry panel stays open";
    EXPECT_EQ(u.Memo1->toPlainText(), "long train, typed at the eyepiece");

    // Nothing is typed again before the second click: it succeeds only if the window connects anew
    // and the entry was kept whole.
    shared.dropConnections(true); // and comes back
    QTest::mouseClick(u.btn1, Qt::LeftButton);
    EXPECT_EQ(form->StatusText(), "Saved Successfully.") << form->Memo2Text().toStdString();
    // Exactly two rows: the failed attempt left nothing behind and the repeated one was stored
    // once.
    EXPECT_EQ(shared.rows("select ob_comment from OB_StarShow order by ob_id"),
              (QList<QStringList>{{""}, {"long train, typed at the eyepiece"}}));
}

TEST(SharedDatabase, ChosenInTheDialogAndKeptInTheSettings)
{
    TestDatabase shared(SqlDialect::PostgreSQL);
    SKIP_WITHOUT(shared);
    ProgramFolder folder(601, 401);
    auto form = openWindow(folder);
    const DatabaseTarget target = shared.target();
    QString refusal; // what the dialog said when OK did not close it
    auto choose = [&](const QString &database) {
        refusal.clear();
        // Queued before the command is triggered, because the command returns only when the dialog
        // is closed; the lambda runs in the dialog's event loop.
        QTimer::singleShot(0, [&, database] {
            auto *dialog = form->findChild<SharedDatabaseDialog *>("SharedDatabaseDialog");
            // An ASSERT in here leaves the lambda, not the test.
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->useFile->isChecked()) << "the file is in use";
            dialog->useShared->setChecked(true);
            dialog->host->setText(target.host);
            dialog->user->setText(target.user);
            dialog->database->setText(database);
            EXPECT_TRUE(dialog->uri->text().startsWith("postgresql://")) << dialog->uri->text().toStdString();
            QTest::keyClick(dialog, Qt::Key_Return); // OK
            // An accepted dialog is hidden by now. One still visible has refused, and must be
            // closed here or the command would never return.
            if (dialog->isVisible()) {
                refusal = dialog->problem->isVisible() ? dialog->problem->text() : QString("(nothing said)");
                dialog->reject();
            }
        });
        triggerSkyCommand(*form, "SharedDatabase1");
    };

    // A database that is not there: the dialog stays open and says why; the file stays in use.
    choose("no_such_database");
    EXPECT_TRUE(refusal.startsWith("Not used: ")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("no_such_database")) << refusal.toStdString();
    // A refusal must change neither the store nor the setting; the trail saved next shows that the
    // file still takes entries.
    EXPECT_FALSE(form->Store().Target().isPostgreSql());
    EXPECT_FALSE(QSettings().contains("database/shared"));
    markAndSave(*form, QPoint(40, 50), QPoint(200, 90));
    EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select count(*) from OB_StarShow"), (QList<QStringList>{{"1"}}));

    // A session open on the file belongs to the file: the shared database has its own (none yet).
    form->Store().SetOpenSession(12345);
    choose(target.database);
    EXPECT_EQ(form->Store().Target(), target);
    EXPECT_FALSE(form->Store().OpenSession().has_value());
    EXPECT_EQ(QSettings().value("database/shared").toString(), target.text());
    EXPECT_FALSE(QSettings().value("database/shared").toString().contains("password"));
    markAndSave(*form, QPoint(40, 50), QPoint(200, 90));
    // A null session shows that the file's session 12345 was not carried over into the shared row.
    EXPECT_EQ(shared.rows("select count(*) from OB_StarShow where ob_session is null"), (QList<QStringList>{{"1"}}));

    // A new window opens the shared database again; the file is back when chosen.
    auto again = openWindow(folder);
    EXPECT_EQ(again->Store().Target(), target);
    QTimer::singleShot(0, [&] {
        auto *dialog = again->findChild<SharedDatabaseDialog *>("SharedDatabaseDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->useShared->isChecked());
        EXPECT_EQ(dialog->database->text(), target.database);
        dialog->useFile->setChecked(true);
        dialog->accept();
    });
    triggerSkyCommand(*again, "SharedDatabase1");
    EXPECT_FALSE(again->Store().Target().isPostgreSql());
    EXPECT_FALSE(QSettings().contains("database/shared"));
    // Still clears the key when the check above has failed, so later tests start on the file.
    QSettings().remove("database/shared");
}

TEST(SharedDatabase, ARefusedChoiceIsNamedAtStartAndTheFileIsUsed)
{
    // One URI with a password, one with a password and an invalid percent escape, one with an
    // unknown parameter.
    for (const QString &uri : {QStringLiteral("postgresql://ada:S3cr3tPw@/skylog?host=/tmp"),
                              QStringLiteral("postgresql://ada:S3cr3tPw@/pw?host=x%zz"),
                              QStringLiteral("postgresql://ada@/skylog?host=/tmp&frobnicate=1")}) {
        // Lives for one pass, so the key is removed before the next URI is written.
        SharedDatabaseSetting setting(uri);
        ProgramFolder folder(601, 401);
        auto form = openWindow(folder);
        EXPECT_FALSE(form->Store().Target().isPostgreSql()) << uri.toStdString();
        const QString log = QString::fromUtf8(readFileBytes(folder.file("Exception.txt")));
        EXPECT_TRUE(log.contains("database/shared")) << log.toStdString();
        EXPECT_TRUE(log.contains("SkyDB.mdb")) << log.toStdString();
        // The message names the setting and the file used instead, but must not repeat the
        // password. The third URI has none, so there this holds by itself.
        EXPECT_FALSE(log.contains("S3cr3tPw")) << log.toStdString();
        EXPECT_FALSE(form->Memo2Text().contains("S3cr3tPw"));
        EXPECT_TRUE(form->StatusText().contains("Shared database")) << form->StatusText().toStdString();
        markAndSave(*form, QPoint(40, 50), QPoint(200, 90));
        EXPECT_EQ(form->StatusText(), "Saved Successfully.");
        EXPECT_EQ(queryRows(folder.file("SkyDB.mdb"), "select count(*) from OB_StarShow"), (QList<QStringList>{{"1"}}));
    }
}
