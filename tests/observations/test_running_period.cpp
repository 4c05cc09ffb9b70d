/*
 * Follows a period that is still being observed, from its start through its breaks until it joins
 * a session as an ObservingPeriod. breakToggled and endedAt return new values, and the present
 * time is passed in, so no test depends on a clock. The text form is what ObservationStore keeps
 * for each account and another program can read back.
 */
#include "observations/observation_store.h"
#include "observations/running_period.h"
#include "support/domain_support.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

namespace {

QDateTime ut(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2025, 12, day), QTime(hour, minute, second), Qt::UTC);
}

class RunningPeriodStore : public StoreOnEachDatabase {};

} // namespace

// Teff is the time since the start less the breaks, rounded to three decimals of an hour; a
// break going on counts until now, and the period ends with it.
TEST(RunningPeriod, TeffIsTheLengthLessItsBreaks)
{
    RunningPeriod p;
    p.session = 3;
    p.start = ut(13, 22, 30);
    // Two breaks of 10 minutes leave 40:30 of 1:00:30, which is 0.675 h. On the unfinished break
    // Teff stops at 23:50, 80 minutes after the start, so it is 1.333 h although the period
    // already lasts 1:50:14.
    const struct {
        const char *what;
        std::vector<QDateTime> toggles; // break, resume, break, ...
        QDateTime now;
        double teff;
        int breaks;
        QString status;
    } cases[] = {
        {"no break", {}, ut(13, 23, 25), 0.917, 0, "Period 0:55:00  Teff 0.917 h"},
        {"one break ended", {ut(13, 22, 45), ut(13, 22, 51)}, ut(13, 23, 15), 0.65, 1, "Period 0:45:00  Teff 0.650 h  1 break"},
        {"on a break across midnight", {ut(13, 23, 50)}, ut(14, 0, 20, 14), 1.333, 1,
         "Period 1:50:14  Teff 1.333 h  1 break (on a break since 23:50 UT)"},
        {"two breaks", {ut(13, 22, 40), ut(13, 22, 50), ut(13, 23, 0), ut(13, 23, 10)}, ut(13, 23, 30, 30), 0.675, 2,
         "Period 1:00:30  Teff 0.675 h  2 breaks"},
        {"a clock set back before the start", {}, ut(13, 22, 0), 0, 0, "Period 0:00:00  Teff 0.000 h"},
    };
    for (const auto &c : cases) {
        RunningPeriod running = p;
        // Each call turns the state round, so an odd number of times leaves a break going on. A
        // break is counted when it begins, not when it ends.
        for (const QDateTime &at : c.toggles)
            running = running.breakToggled(at);
        EXPECT_DOUBLE_EQ(running.teff(c.now), c.teff) << c.what;
        EXPECT_EQ(running.breaks, c.breaks) << c.what;
        EXPECT_EQ(RunningPeriodStatus(running, c.now), c.status) << c.what;
        const ObservingPeriod ended = running.endedAt(c.now);
        EXPECT_EQ(ended.start, p.start) << c.what;
        // With the clock set back, the period ends where it began, never before.
        EXPECT_EQ(ended.end, std::max(c.now, p.start)) << c.what;
        EXPECT_DOUBLE_EQ(ended.teff, c.teff) << c.what;
        EXPECT_EQ(ended.lm, 0) << c.what << ": given by the observer afterwards";
        // Kept as text and read back the same.
        EXPECT_EQ(RunningPeriod::FromText(running.text()), running) << c.what << ": " << running.text().toStdString();
    }
}

TEST(RunningPeriod, ATextThatIsNoRunningPeriodReadsAsNone)
{
    // A text has five fields. The separator before the last must be there even when no break is
    // going on, so four fields are refused, and so are six. Session 0 and a negative third field
    // give no period either.
    for (const char *text : {"", "3;2025-12-13 22:30:00;0;0", "0;2025-12-13 22:30:00;0;0;", "3;tonight;0;0;",
                             "3;2025-12-13 22:30:00;-5;0;", "3;2025-12-13 22:30:00;0;x;", "3;2025-12-13 22:30:00;0;1;soon",
                             "3;2025-12-13 22:30:00;0;0;;extra"})
        EXPECT_EQ(RunningPeriod::FromText(text), std::nullopt) << text;
    EXPECT_TRUE(RunningPeriod::FromText("3;2025-12-13 22:30:00;60;1;2025-12-13 22:50:00").has_value());
}

TEST(RunningPeriod, AnEndedPeriodJoinsItsSessionInTimeOrderWideningItsHours)
{
    ObservingSession s;
    s.start = ut(13, 22, 0);
    s.end = ut(13, 23, 0);
    ObservingPeriod first;
    first.start = ut(13, 22, 0);
    first.end = ut(13, 22, 30);
    s.periods << first;
    ObservingPeriod earlier, later;
    earlier.start = ut(13, 21, 30);
    earlier.end = ut(13, 21, 50);
    later.start = ut(13, 22, 40);
    later.end = ut(14, 0, 10);
    // The later period is added first, yet it ends up last. It moves the session's end from 23:00
    // to 00:10, and the earlier one moves the start from 22:00 to 21:30.
    const ObservingSession joined = WithPeriod(WithPeriod(s, later), earlier);
    ASSERT_EQ(joined.periods.size(), 3);
    EXPECT_EQ(joined.periods[0].start, earlier.start);
    EXPECT_EQ(joined.periods[2].start, later.start);
    EXPECT_EQ(joined.start, earlier.start);
    EXPECT_EQ(joined.end, later.end);
}

INSTANTIATE_TEST_SUITE_P(Databases, RunningPeriodStore, BothDialects, DialectName);

// The running period is the account's, kept beside its settings, which stay as they were.
TEST_P(RunningPeriodStore, IsKeptForTheAccountBesideItsSettings)
{
    ObserverSettings settings;
    settings.observerName = "Ada Lovelace";
    store.SaveSettings(settings);
    EXPECT_EQ(store.KeptRunningPeriod(), std::nullopt);
    RunningPeriod p;
    p.session = 7;
    p.start = ut(13, 22, 30, 5);
    p = p.breakToggled(ut(13, 22, 50));
    store.KeepRunningPeriod(p);
    ObservationStore again;
    // This second store sees each change made through the first, so it must not answer from a
    // running period it read before.
    EXPECT_EQ(again.Open(db.target()), "");
    EXPECT_EQ(again.KeptRunningPeriod(), p) << "read by another program";
    again.ForgetSettings();
    EXPECT_EQ(again.Settings().observerName, "Ada Lovelace");
    p = p.breakToggled(ut(13, 23, 0));
    store.KeepRunningPeriod(p);
    EXPECT_EQ(again.KeptRunningPeriod(), p) << "replaced";
    db.exec("insert into ObserverSettings(account, name, value) values ('someone else', 'running_period', "
            "'9;2025-12-13 20:00:00;0;0;')");
    EXPECT_EQ(store.KeptRunningPeriod(), p) << "another account's clock is not this one's";
    // Keeping none removes this account's row; the one counted at the end is the other account's.
    store.KeepRunningPeriod(std::nullopt);
    EXPECT_EQ(again.KeptRunningPeriod(), std::nullopt);
    EXPECT_EQ(db.rows("select count(*) from ObserverSettings where name = 'running_period'"), (QList<QStringList>{{"1"}}));
}
