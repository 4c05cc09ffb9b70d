/*
 * Runs searches by name in the main window and checks what they leave behind: the report file, the
 * same text in the memo and single pixels of the chart. The searching tests fill SkyDB.mdb in
 * their own program folder through a separate SQLite connection, open the window on that folder,
 * and then use a helper that types a query name, sets the options and clicks. Where a search
 * fails, they check how far it got: rows before the failing one stay drawn, while the report file
 * keeps its old content. One test formats a report line directly, without a window.
 */
#include "observations/search_report.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;

// The inner block matters: removeDatabase expects that nothing uses the connection any more, so db
// and the queries must be destroyed first. A fresh UUID as the connection name keeps one call from
// replacing another's connection. The statements of one call share a connection, which lets a
// caller put them between begin and commit.
void execAll(const QString &path, const QStringList &statements)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

QString insert(int no, const QString &when, const QString &colour, const QString &mag, QPoint start, QPoint end,
               int tail = 0, const QString &shower = "Perseids", const QString &comment = "",
               const QString &persian = "1391/05/22")
{
    // Doubles single quotes for SQL and lets the bare word NULL through, so a caller can store a
    // null. The magnitude skips this step and goes in as written, as a number.
    auto quote = [](const QString &s) { return s == "NULL" ? s : "'" + QString(s).replace("'", "''") + "'"; };
    // An arg call fills the lowest-numbered markers still open, so the calls must stay in column
    // order. The last three texts go in with one call, which replaces them in a single pass: a
    // percent sign and digit inside a comment is not taken for a marker.
    return QString("insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, "
                   "ob_end_py, ob_tail, ob_starshowname, ob_comment, ob_persiandate) values "
                   "(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12)")
        .arg(no)
        .arg(quote(when), quote(colour), mag)
        .arg(start.x())
        .arg(start.y())
        .arg(end.x())
        .arg(end.y())
        .arg(tail)
        .arg(quote(shower), quote(comment), quote(persian));
}

RegionalSettings usSettings()
{
    RegionalSettings s;
    // In these formats nn stands for minutes and AMPM for the twelve-hour clock: 23:05:09 comes
    // out as 11:05:09 PM, and the date 8/12/2012 gets no leading zeros.
    s.shortDateFormat = "m/d/yyyy";
    s.longTimeFormat = "h:nn:ss AMPM";
    return s;
}

// Sets both check boxes on each call, so the choice of an earlier search does not carry over;
// omitted arguments mean black trails and no numbers beside them. setEditText changes only the
// typed text and leaves the list alone.
void search(TForm1 &form, const QString &name, bool realColour = false, bool seqNo = false)
{
    auto &u = *form.ui();
    u.grp2->show();
    u.cbb_Query->setEditText(name);
    u.CheckBox_Color->setChecked(realColour);
    u.CheckBox_NO->setChecked(seqNo);
    QTest::mouseClick(u.btn3, Qt::LeftButton);
}

} // namespace

// The colour has a fixed width: it is cut or padded to ten characters, then followed by a space
// and a comma. Yellow gets four blanks, an empty colour ten, and VeryLongColourName becomes
// VeryLongCo. The other texts pass unchanged, with their outer blanks and inner line breaks.
TEST(SearchReport, LineIsBuiltFromItsTwentyOnePieces)
{
    SearchRowValues row;
    row.seqNo = 7;
    row.dateTime = {QDate(2012, 8, 12), QTime(23, 5, 9)};
    row.colour = "Yellow";
    row.magnitude = -1.5;
    row.position9 = 3;
    row.position10 = " Perseids ";
    row.position13 = "two\r\nlines";
    row.position14 = "1391/05/22";
    EXPECT_EQ(ReportLine(row, usSettings()),
              "7\t , 8/12/2012 11:05:09 PM\t , -1.5\t , 3\t,Yellow     , 1391/05/22\t ,  Perseids \t , two\r\nlines");
    row.colour = "";
    // An empty date prints as 12/30/1899, day zero of TDateTime, with no time after it.
    row.dateTime = {};
    row.magnitude = 3;
    EXPECT_EQ(ReportLine(row, usSettings()),
              "7\t , 12/30/1899\t , 3\t , 3\t,           , 1391/05/22\t ,  Perseids \t , two\r\nlines");
    row.colour = "VeryLongColourName";
    RegionalSettings comma = usSettings();
    // The separator reaches the magnitude, so -1.5 turns into -1,5, while the date is not
    // affected.
    comma.decimalSeparator = u',';
    row.magnitude = -1.5;
    EXPECT_EQ(ReportLine(row, comma),
              "7\t , 12/30/1899\t , -1,5\t , 3\t,VeryLongCo , 1391/05/22\t ,  Perseids \t , two\r\nlines");
}

TEST(Search, ReportFileAndPlotForKnownRows)
{
    ProgramFolder folder(400, 300);
    // The row with the null number is inserted last yet reported first, in line with SQLite
    // sorting nulls before values. It prints as 0, day zero and empty texts.
    execAll(folder.file("SkyDB.mdb"),
            {insert(1, "2012-08-12 00:00:00", "Yellow", "3", {10, 10}, {100, 50}, 2, "Perseids", "first\r\nsecond"),
             insert(2, "2012-08-12 00:00:01", "", "-1.5", {10, 200}, {60, 200}, 0, "  Leonids "),
             "insert into OB_StarShow(ob_no) values (NULL)"});
    auto form = openWindow(folder, usSettings());
    // Old content in the file tells whether the search replaces it or appends to it.
    writeFileBytes(folder.file("Report.txt"), "old");
    search(*form, " ShowAll ", false, true);
    // Row 1 lies at midnight, so no time is printed; row 2, one second later, shows 12:00:01 AM.
    // The line break inside the first comment is kept, so row 1 takes two lines in the file.
    const QByteArray expected =
        "0\t , 12/30/1899\t , 0\t , 0\t,           , \t , \t , \r\n"
        "1\t , 8/12/2012\t , 3\t , 2\t,Yellow     , 1391/05/22\t , Perseids\t , first\r\nsecond\r\n"
        "2\t , 8/12/2012 12:00:01 AM\t , -1.5\t , 0\t,           , 1391/05/22\t ,   Leonids \t , \r\n";
    EXPECT_EQ(readFileBytes(folder.file("Report.txt")), expected);
    EXPECT_EQ(form->Memo2Text().toUtf8(), expected);
    EXPECT_EQ(form->StatusText(), "") << "the search writes no message";

    const QImage &chart = *form->DisplayedPixels();
    EXPECT_EQ(chart.pixel(10, 10), Black) << "line start";
    EXPECT_EQ(chart.pixel(100, 50), ToRgb(clRed)) << "marker centre at the end";
    EXPECT_EQ(chart.pixel(10, 200), Black);
    EXPECT_EQ(chart.pixel(35, 200), Black);
    EXPECT_EQ(chart.pixel(35, 201), White) << "later lines are one pixel wide";
    EXPECT_EQ(form->Canvas()->penWidth, 0);
    EXPECT_EQ(form->Canvas()->penColor, clRed);
    // Labels: an opaque white cell whose top-left corner is at (end x + 2, end y + 2).
    bool labelInk = false;
    // Row 1 ends at (100, 50), so its label's cell starts at (102, 52), and the loops cover ten by
    // fourteen pixels from there. Red does not count, so the end marker cannot pass for the ink of
    // the number.
    for (int y = 52; y < 66; ++y)
        for (int x = 102; x < 112; ++x)
            labelInk |= chart.pixel(x, y) != White && chart.pixel(x, y) != ToRgb(clRed);
    EXPECT_TRUE(labelInk) << "sequence number drawn beside the end";

    // A second search replaces the first, on a fresh chart.
    execAll(folder.file("SkyDB.mdb"), {"create view OnlyTwo as select * from OB_StarShow where ob_no = 2"});
    // The typed name may be that of a view, here one added while the window is open. Row 1 started
    // at (10, 10), so white there means that its trail is gone.
    search(*form, "OnlyTwo");
    const QByteArray second = "2\t , 8/12/2012 12:00:01 AM\t , -1.5\t , 0\t,           , 1391/05/22\t ,   Leonids \t , \r\n";
    EXPECT_EQ(readFileBytes(folder.file("Report.txt")), second);
    EXPECT_EQ(form->Memo2Text().toUtf8(), second) << "the memo holds the second report alone";
    EXPECT_EQ(form->DisplayedPixels()->pixel(10, 10), White);
}

// A TColor holds blue in its high byte and red in its low one: Orange, 0x0080FF, is red 255, green
// 128 and blue 0. White is drawn in black, with a large or small first letter; a white trail would
// vanish on the white chart.
TEST(Search, RealColourDrawsEachTrailInItsColour)
{
    const struct {
        const char *colour;
        TColor pen;
    } cases[] = {
        {"White", 0x000000}, {"white", 0x000000}, {"Yellow", 0x00FFFF}, {"Blue", 0xFF0000}, {"Red", 0x0000FF},
        {"Green", 0x008000}, {"Lime", 0x00FF00}, {"Teal", 0x808000}, {"Navy", 0x800000}, {"Aqua", 0xFFFF00},
        {"Purple", 0x800080}, {"Orange", 0x0080FF}, {"Silver", 0xC0C0C0}, {"Gray", 0x808080},
        {"Maroon", 0x000080}, {"Fuchsia", 0xFF00FF},
    };
    ProgramFolder folder(400, 300);
    QStringList rows;
    int y = 5;
    // The 16 trails lie 12 pixels apart, from y = 5 to y = 185, inside the 300-pixel chart. The
    // checking loop has to step y in the same way to meet the trail of its own case.
    for (const auto &c : cases) {
        rows << insert(1, "2012-08-12 00:00:00", c.colour, "0", {5, y}, {120, y});
        y += 12;
    }
    execAll(folder.file("SkyDB.mdb"), rows);
    auto form = openWindow(folder);
    search(*form, "OB_StarShow", true);
    y = 5;
    for (const auto &c : cases) {
        EXPECT_EQ(form->DisplayedPixels()->pixel(50, y), ToRgb(c.pen)) << c.colour;
        y += 12;
    }
    search(*form, "OB_StarShow", false);
    EXPECT_EQ(form->DisplayedPixels()->pixel(50, 5 + 12 * 2), Black) << "without RealColor every trail is black";
}

// Letter case and blanks matter in a colour name: Orange is known, but orange and Orange with a
// trailing blank are not. The error quotes the trimmed name behind cl, so the blank is gone from
// the message, and an empty colour gives just cl.
TEST(Search, UnknownColourStopsTheSearchAfterItsReportLine)
{
    for (const char *colour : {"orange", "Orange ", "Pink", ""}) {
        ProgramFolder folder(400, 300);
        execAll(folder.file("SkyDB.mdb"),
                {insert(1, "2012-08-12 00:00:00", "Red", "0", {5, 5}, {100, 5}),
                 insert(2, "2012-08-12 00:00:00", colour, "0", {5, 53}, {100, 53}),
                 insert(3, "2012-08-12 00:00:00", "Red", "0", {5, 90}, {100, 90})});
        auto form = openWindow(folder);
        writeFileBytes(folder.file("Report.txt"), "previous report\r\n");
        search(*form, "ShowAll", true);
        const QString name = "cl" + QString(colour).trimmed();
        EXPECT_TRUE(form->Memo2Text().startsWith(QString("'%1' is not a valid integer value\r\n").arg(name)))
            << form->Memo2Text().toStdString();
        // A search that fails halfway leaves the file of the previous one untouched, although rows
        // before the failure are already on the chart.
        EXPECT_EQ(readFileBytes(folder.file("Report.txt")), QByteArray("previous report\r\n"));
        EXPECT_EQ(form->DisplayedPixels()->pixel(55, 5), ToRgb(clRed)) << "rows before are drawn";
        EXPECT_EQ(form->DisplayedPixels()->pixel(55, 53), White) << "nothing of the failing row";
        EXPECT_EQ(form->DisplayedPixels()->pixel(55, 90), White) << "nothing after it";

        search(*form, "ShowAll", false);
        EXPECT_TRUE(readFileBytes(folder.file("Report.txt")).startsWith("1\t")) << "without RealColor no name is looked up";
    }
}

TEST(Search, EmptyRefusedAndShortQueries)
{
    ProgramFolder folder(400, 300);
    // Short has three columns, at indexes 0 to 2, so the first one missing is index 3, the number
    // in the expected error. NoRows has the full set of columns but no row.
    execAll(folder.file("SkyDB.mdb"), {insert(1, "2012-08-12 00:00:00", "Red", "0", {5, 5}, {100, 5}),
                                       "create view Short as select ob_id, ob_no, ob_datetime from OB_StarShow",
                                       "create view NoRows as select * from OB_StarShow where 0"});
    auto form = openWindow(folder);
    const QString report = folder.file("Report.txt");
    writeFileBytes(report, "kept");
    // A red pixel set by hand tells the outcomes apart: it survives when the search returns at
    // once and turns white when the chart is reset.
    form->Canvas()->setPixel(1, 1, clRed);
    const QByteArray before = QByteArray("kept");

    search(*form, ""); // nothing happens
    EXPECT_EQ(readFileBytes(report), before);
    EXPECT_EQ(form->DisplayedPixels()->pixel(1, 1), ToRgb(clRed));

    // A blank or bracketed name differs from an empty one: it clears the memo and the chart but
    // leaves the file. A valid query without rows goes further and replaces the file with an empty
    // one.
    for (const char *refused : {"   ", "[ShowAll]"}) {
        // The memo needs some text beforehand, or finding it empty afterwards would prove nothing.
        form->ApplicationEvents1Exception("something in the memo");
        search(*form, refused);
        EXPECT_EQ(readFileBytes(report), before) << refused;
        EXPECT_EQ(form->Memo2Text(), "") << refused;
        EXPECT_EQ(form->DisplayedPixels()->pixel(1, 1), White) << refused << ": the chart was reset";
    }

    search(*form, "NoRows");
    EXPECT_TRUE(QFile::exists(report));
    EXPECT_EQ(QFile(report).size(), 0);

    writeFileBytes(report, "kept");
    search(*form, "Short");
    EXPECT_TRUE(form->Memo2Text().startsWith("List index out of bounds (3)\r\n")) << form->Memo2Text().toStdString();
    EXPECT_EQ(readFileBytes(report), before);
}

// Closing hides the panel without resetting it, so the typed query and the ticked box are there
// when it opens again.
TEST(Search, PanelOpensAndClosesKeepingItsContents)
{
    ProgramFolder folder(400, 300);
    auto form = openWindow(folder);
    triggerMenuCommand(*form, "Search1");
    EXPECT_TRUE(form->ui()->grp2->isVisible());
    form->ui()->cbb_Query->setEditText("Magnitude");
    form->ui()->CheckBox_NO->setChecked(true);
    QTest::mouseClick(form->ui()->btn4, Qt::LeftButton);
    EXPECT_FALSE(form->ui()->grp2->isVisible());
    triggerMenuCommand(*form, "Search1");
    EXPECT_EQ(form->ui()->cbb_Query->currentText(), "Magnitude");
    EXPECT_TRUE(form->ui()->CheckBox_NO->isChecked());
}

// Arithmetic on these ends leaves the range of int: a label belongs at end x + 2, which is past
// Max, and the fourth trail spans 4294967294 pixels. The rows are still reported, one line each.
TEST(Search, TrailEndsAtThe32BitLimitsLeaveTheChartAlone)
{
    constexpr int Max = std::numeric_limits<int>::max(), Min = std::numeric_limits<int>::min();
    ProgramFolder folder(400, 300);
    execAll(folder.file("SkyDB.mdb"), {insert(1, "2012-08-12 00:00:00", "Red", "0", {5, 5}, {100, 5}),
                                       insert(2, "2012-08-12 00:00:01", "Red", "0", {Max, Max}, {Max, Max}),
                                       insert(3, "2012-08-12 00:00:02", "Red", "0", {Min, 150}, {Min, 160}),
                                       insert(4, "2012-08-12 00:00:03", "Red", "0", {Max - 1, Min}, {Min, Min})});
    auto form = openWindow(folder);
    search(*form, "ShowAll", false, true);
    const QImage &chart = *form->DisplayedPixels();
    EXPECT_EQ(chart.pixel(55, 5), Black) << "the first trail is drawn";
    // Apart from the first trail with its marker and label, the chart is as it was.
    int changed = 0;
    // Left out is the corner up to x = 130 and y = 30, which holds the first trail, ending at
    // (100, 5), and its label from (102, 7).
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (chart.pixel(x, y) != form->CleanChart().pixels.pixel(x, y) && (y > 30 || x > 130))
                ++changed;
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(form->Memo2Text().count("\r\n"), 4) << form->Memo2Text().toStdString();
}

// Columns are taken by position, not by name. The computed numbers stand at indexes 10, 13 and 14,
// and the report prints 14 before 10 and 13, hence the order 1E-5, 0.3, 1E15. As a double, 0.1 +
// 0.2 is slightly more than 0.3; the report drops that tail.
TEST(Search, StoredValuesOfTheWrongKindAreReadAsThePlatformDoes)
{
    ProgramFolder folder(400, 300);
    const QString fields = "insert into OB_StarShow(ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, "
                           "ob_end_px, ob_end_py, ob_tail, ob_starshowname, ob_comment, ob_persiandate) values ";
    // A saved query may compute numbers where the table holds texts.
    execAll(folder.file("SkyDB.mdb"),
            {fields + "(1, '2012-08-12 00:00:00', 'Red', 0, 5, 5, 100, 5, 0, 'x', 'x', 'x')",
             "create view Numbers as select ob_id, ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, "
             "ob_end_px, ob_end_py, ob_tail, 0.1 + 0.2, ob_stored, ob_extra, 1e15, 0.00001 from OB_StarShow"});
    auto form = openWindow(folder);
    search(*form, "Numbers");
    EXPECT_TRUE(form->Memo2Text().contains("Red        , 1E-5\t , 0.3\t , 1E15")) << form->Memo2Text().toStdString();

    // A pixel value that is no 32-bit integer stops the search at its row with a conversion error.
    const struct {
        const char *value, *shown;
    } bad[] = {{"1e300", "1E300"}, {"9e999", "INF"}, {"'abc'", "abc"}, {"2147483648", "2147483648"}, {"-2147483649", "-2147483649"}};
    // The bad value goes into ob_end_px of row 2. The two long integers lie one step outside the
    // 32-bit range, and 9e999 is too large for a double, so SQLite reads it as infinity.
    for (const auto &b : bad) {
        ProgramFolder other(400, 300);
        execAll(other.file("SkyDB.mdb"),
                {insert(1, "2012-08-12 00:00:00", "Red", "0", {5, 5}, {100, 5}),
                 fields + QString("(2, '2012-08-12 00:00:01', 'Red', 0, 5, 50, %1, 50, 0, 'x', '', '')").arg(b.value),
                 insert(3, "2012-08-12 00:00:02", "Red", "0", {5, 90}, {100, 90})});
        auto w = openWindow(other);
        search(*w, "ShowAll");
        EXPECT_TRUE(w->Memo2Text().startsWith("'")) << b.value << ": " << w->Memo2Text().toStdString();
        EXPECT_TRUE(w->Memo2Text().contains("is not a valid integer value")) << b.value;
        EXPECT_EQ(w->DisplayedPixels()->pixel(55, 5), Black) << b.value << ": rows before are drawn";
        EXPECT_EQ(w->DisplayedPixels()->pixel(55, 90), White) << b.value << ": nothing after it";
    }
}

// A null date prints as day zero, but a text that gives no date is an error, quoted whole in the
// message. 0000-01-01 has digits throughout and is refused as well.
TEST(Search, DateTextsWithNonDigitsAreNoDate)
{
    for (const char *text : {"20x2-08-04 10:00:00", "2012-0x-04 10:00:00", "-001-12-25 10:20:30", "0000-01-01"}) {
        ProgramFolder folder(400, 300);
        execAll(folder.file("SkyDB.mdb"), {insert(1, text, "Red", "0", {5, 5}, {100, 5})});
        auto form = openWindow(folder);
        search(*form, "ShowAll");
        EXPECT_TRUE(form->Memo2Text().startsWith(QString("'%1' is not a valid date and time\r\n").arg(text)))
            << form->Memo2Text().toStdString();
    }
}

// Reserving room for all rows from the length of the first would ask for 20000 times a million
// characters, 20 billion. Counting line breaks counts rows here because no comment contains one.
TEST(Search, ALongFirstCommentDoesNotSizeTheWholeReport)
{
    ProgramFolder folder(400, 300);
    QStringList rows = {"begin", insert(1, "2012-08-12 00:00:00", "Red", "0", {5, 5}, {100, 5}, 0, "Perseids",
                                        QString(1000000, u'c'))};
    // The rows sit between begin and commit, which spares SQLite a transaction for each of the
    // 20000 inserts.
    for (int i = 2; i <= 20000; ++i)
        rows.append(insert(i, "2012-08-12 00:00:01", "Red", "0", {5, 5}, {100, 5}));
    rows.append("commit");
    execAll(folder.file("SkyDB.mdb"), rows);
    auto form = openWindow(folder);
    search(*form, "ShowAll");
    EXPECT_EQ(form->Memo2Text().count("\r\n"), 20000);
    // Bytes on disk match characters in the memo only because the text is plain ASCII.
    EXPECT_EQ(QFileInfo(folder.file("Report.txt")).size(), form->Memo2Text().size());
}

// By default an editable QComboBox adds the typed text to its list on Return. Here the list must
// keep its four items, the empty one at index 3.
TEST(Search, TypedQueriesAddNoListItem)
{
    ProgramFolder folder(400, 300);
    execAll(folder.file("SkyDB.mdb"), {insert(1, "2012-08-12 00:00:00", "Red", "0", {5, 5}, {100, 5})});
    auto form = openWindow(folder);
    auto &u = *form->ui();
    triggerMenuCommand(*form, "Search1");
    u.cbb_Query->setFocus();
    QTest::keyClicks(u.cbb_Query, "X");
    QTest::keyClick(u.cbb_Query, Qt::Key_Return);
    EXPECT_EQ(u.cbb_Query->count(), 4);
    // The last item is the empty one: picking it and searching does nothing.
    writeFileBytes(folder.file("Report.txt"), "kept");
    u.cbb_Query->setCurrentIndex(3);
    QTest::mouseClick(u.btn3, Qt::LeftButton);
    EXPECT_EQ(readFileBytes(folder.file("Report.txt")), "kept");
}
