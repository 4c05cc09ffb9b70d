/*
 * Tests the tool's import-jet command from outside, as a separate process. Each test builds Jet
 * files in memory with the Jet writer, saves them in a temporary folder and, for most fixtures,
 * has the mdbtools programs read them first, so that a later refusal can be laid to the content
 * and not to a malformed fixture. The tool then imports the file, and the tests compare its exit
 * code, its messages and the rows in the target database. Refused files must leave no target
 * behind, or an existing one unchanged. Rows are positional, so the column order in layout()
 * underlies the fixtures, the queries and the byte offsets of the damage cases.
 */
#include "support/jet_writer.h"
#include "support/test_database.h"
#include "support/test_support.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The code stays -1 when the program did not start, ran out of time or crashed. A test that asks
// for exactly 1 therefore tells an orderly refusal from a crash.
struct Ran {
    int code = -1;
    QString out, err;
};

Ran run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    Ran r;
    // Waits up to two minutes. It is also false when the program could not be started, and then
    // both texts stay empty as well.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

Ran tool(const QStringList &arguments) { return run(QStringLiteral(VELLUMSKY_TOOL), arguments); }

using namespace Jet;

// Tests address these columns by position: 2 is ob_datetime, 10 ob_starshowname and 13 ob_comment.
// Adding or moving a column means changing the row lists, those indexes and the descriptor offset
// in the damage test.
QList<Column> layout()
{
    return {{"ob_id", Long, 0, true},    {"ob_no", Long},          {"ob_datetime", DateTime},   {"ob_color", Text, 50},
            {"ob_mag", Double},          {"ob_start_px", Integer}, {"ob_start_py", Integer},    {"ob_end_px", Long},
            {"ob_end_py", Long},         {"ob_tail", Byte},        {"ob_starshowname", Text, 50}, {"ob_stored", DateTime},
            {"ob_extra", Text, 50},      {"ob_comment", Memo},     {"ob_persiandate", Text, 20}};
}

QVariant days(int y, int m, int d, int hh, int mm, int ss) { return QVariant::fromValue(DaysOf(QDate(y, m, d), QTime(hh, mm, ss))); }

// An earlier program's night: 400 rows over several data pages, then the rows that matter.
Table observations()
{
    // The stored ids start at 1001 so that the test can tell new keys from copied ones: the first
    // row must come back with ob_id 1. Row i = 10 is the one checked in full, with minute 10,
    // start x 10 + 10 = 20 and tail 10 % 7 = 3.
    Table t{"OB_StarShow", layout(), {}};
    for (int i = 1; i <= 400; ++i)
        t.rows << QVariantList{1000 + i, i, days(2004, 8, 12, 21, i % 60, 7), "White", 2.5, 10 + i, 20, 30, 40, i % 7,
                               "Perseids", days(2004, 8, 13, 6, 0, 0), QVariant(), QString("meteor %1").arg(i), "1383/05/22"};
    // Non-ASCII texts (compressed and two-byte runs), a date before 1900, NULLs, a long memo.
    t.rows << QVariantList{2001, 401, days(1899, 12, 29, 18, 0, 0), "Orange", -1.25, -5, 0, 70000, -70000, 255,
                           "Persé\u00EFdes", QVariant(), "x", "\u0634\u0647\u0627\u0628 very bright, persistent train",
                           "\u06F1\u06F3\u06F8\u06F3/\u06F0\u06F5/\u06F2\u06F2"};
    // Only the id is set. After the import the 14 other columns must read as NULL, not as zero or
    // empty text.
    t.rows << QVariantList{2002, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                           QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
    // Empty texts stand here beside the NULLs of the row before, so that mixing up the two shows.
    // U+0100 does not fit in one byte, so the memo takes 1500 * 2 = 3000 bytes.
    t.rows << QVariantList{2003, 403, days(2004, 8, 13, 0, 0, 59), "Red", 0.0, 1, 2, 3, 4, 5, "", days(2004, 8, 13, 6, 0, 0),
                           "", QString(1500, QChar(u'\u0100')), ""};
    return t;
}

// The saved queries and their records in MSysQueries.
QList<Table> savedQueries()
{
    // A query is spread over five records tied together by ObjectId. Attribute 5 names the table
    // in Name1, and each attribute 11 record holds one sort key in Expression, with "D" in Name1
    // for descending. The keys must come out in the order of their records.
    Table q{"MSysQueries",
            {{"Attribute", Byte}, {"Expression", Memo}, {"Flag", Integer}, {"Name1", Text, 255}, {"Name2", Text, 255}, {"ObjectId", Long}},
            {}};
    const char *orders[][2] = {{"ob_datetime", "ob_no"}, {"ob_starshowname", "ob_datetime"}, {"ob_mag", "ob_datetime"}};
    for (int i = 0; i < 3; ++i) {
        // The ids count up in the order of the list returned below, so orders[0] belongs to
        // ShowAll, orders[1] to StarShow and orders[2] to Magnitude. Reordering one list without
        // the other would give the queries each other's sort keys.
        const int id = 0x0F000100 + i;
        q.rows << QVariantList{0, QVariant(), 0, QVariant(), QVariant(), id} << QVariantList{5, QVariant(), 0, "OB_StarShow", QVariant(), id}
               << QVariantList{11, QString("OB_StarShow.%1").arg(orders[i][0]), 0, QVariant(), QVariant(), id}
               << QVariantList{11, QString("OB_StarShow.%1").arg(orders[i][1]), 0, i == 2 ? QVariant("D") : QVariant(), QVariant(), id}
               << QVariantList{255, QVariant(), 0, QVariant(), QVariant(), id};
    }
    Table showAll{"ShowAll", {}, {}, 5}, starShow{"StarShow", {}, {}, 5}, magnitude{"Magnitude", {}, {}, 5};
    return {showAll, starShow, magnitude, q};
}

QString writeJet(const QTemporaryDir &dir, const QString &name, const QList<Table> &tables)
{
    const QString path = dir.filePath(name);
    writeFileBytes(path, WriteJet4(tables));
    return path;
}

// mdbtools' own programs read the fixture before the import does.
void expectMdbtoolsReadIt(const QString &path, int rows)
{
    // The ASSERT lines in this helper leave only the helper when they fail; the calling test goes
    // on and the failure is still recorded.
    const Ran tables = run("mdb-tables", {"-1", path});
    ASSERT_EQ(tables.code, 0) << tables.err.toStdString();
    EXPECT_TRUE(tables.out.split('\n').contains("OB_StarShow")) << tables.out.toStdString();
    const Ran schema = run("mdb-schema", {"-T", "OB_StarShow", path});
    ASSERT_EQ(schema.code, 0) << schema.err.toStdString();
    for (const char *column : {"[ob_datetime]\t\t\tDateTime", "[ob_mag]\t\t\tDouble", "[ob_comment]\t\t\tMemo/Hyperlink",
                               "[ob_color]\t\t\tText (50)", "[ob_tail]\t\t\tByte", "[ob_start_px]\t\t\tInteger"})
        EXPECT_TRUE(schema.out.contains(column)) << column << "\n" << schema.out.toStdString();
    const Ran exported = run("mdb-export", {"-0", "NULL", "-T", "%Y-%m-%d %H:%M:%S", path, "OB_StarShow"});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    // mdbtools can complain on standard error and still exit with 0, so the exit code alone does
    // not prove a clean read.
    EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();
    const QStringList lines = exported.out.trimmed().split('\n');
    // One line more than the rows, for the header: 403 rows give 404 lines. This count holds only
    // while no text in the fixture contains a line break.
    EXPECT_EQ(lines.size(), rows + 1);
    EXPECT_TRUE(exported.out.contains("2001,401,")) << "the row before 1900 is there";
    EXPECT_TRUE(exported.out.contains("\"Persé\u00EFdes\"")) << "compressed text";
    EXPECT_TRUE(exported.out.contains("1010,10,\"2004-08-12 21:10:07\",\"White\",2.5,20,20,30,40,3,\"Perseids\""))
        << lines.value(10).toStdString();
}

} // namespace

TEST(JetImport, EveryRowOfAJet4FileIsImportedAsStoredAndItsQueriesListed)
{
    QTemporaryDir dir;
    const QString jet = writeJet(dir, "SkyDB.mdb", QList<Table>{observations()} + savedQueries());
    expectMdbtoolsReadIt(jet, 403);
    // Kept from before the first import and compared after the last one, so it covers both
    // dialects, the refused run and the appending run.
    const QByteArray jetBytes = readFileBytes(jet);

    for (const SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
        TestDatabase db(dialect);
        if (!db.available())
            continue; // no server here: the file is tested alone
        const Ran r = tool({"import-jet", jet, db.location()});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("403 observation(s) imported")) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("query ShowAll: SELECT * FROM OB_StarShow ORDER BY OB_StarShow.ob_datetime, OB_StarShow.ob_no"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("query Magnitude: SELECT * FROM OB_StarShow ORDER BY OB_StarShow.ob_mag, OB_StarShow.ob_datetime DESC"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("query StarShow: ")) << r.out.toStdString();

        const QString all = "select ob_id, ob_no, ob_datetime, ob_color, ob_mag, ob_start_px, ob_start_py, ob_end_px, ob_end_py, "
                            "ob_tail, ob_starshowname, ob_stored, ob_extra, ob_comment, ob_persiandate from OB_StarShow order by ob_id";
        // The helper shows a NULL as the text "NULL", which keeps it apart from an empty string in
        // the comparisons below. Sorting by the new ob_id gives the rows in the order they had in
        // the file.
        const QList<QStringList> rows = db.rows(all);
        ASSERT_EQ(rows.size(), 403);
        EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"1", "1", "2004-08-12 21:01:07"})) << "new keys, values as stored";
        EXPECT_EQ(rows[9].mid(3), (QStringList{"White", "2.5", "20", "20", "30", "40", "3", "Perseids", "2004-08-13 06:00:00",
                                               "NULL", "meteor 10", "1383/05/22"}));
        // From here on mid(1) drops the new key, so list positions are one less than column
        // positions. The values test the edges: a negative Integer, Long values beyond 16 bits,
        // the largest Byte and a date before day zero of Jet's calendar.
        EXPECT_EQ(rows[400].mid(1), (QStringList{"401", "1899-12-29 18:00:00", "Orange", "-1.25", "-5", "0", "70000", "-70000",
                                                 "255", "Persé\u00EFdes", "NULL", "x",
                                                 "\u0634\u0647\u0627\u0628 very bright, persistent train",
                                                 "\u06F1\u06F3\u06F8\u06F3/\u06F0\u06F5/\u06F2\u06F2"}));
        EXPECT_EQ(rows[401].mid(1), QStringList(14, "NULL")) << "NULLs stay NULL";
        EXPECT_EQ(rows[402].mid(1, 2), (QStringList{"403", "2004-08-13 00:00:59"}));
        EXPECT_EQ(rows[402].value(13), QString(1500, QChar(u'\u0100'))) << "a long memo in UCS-2";
        EXPECT_EQ(rows[402].value(10), "") << "an empty text stays empty";

        // A second import is refused (nothing written) unless appended.
        const Ran again = tool({"import-jet", jet, db.location()});
        EXPECT_NE(again.code, 0);
        EXPECT_TRUE(again.err.contains("already holds 403")) << again.err.toStdString();
        EXPECT_EQ(db.rows("select count(*) from OB_StarShow").value(0).value(0), "403");
        // The same 403 rows are added a second time, 806 in all: appending does not look for
        // duplicates.
        const Ran appended = tool({"import-jet", "--append", jet, db.location()});
        EXPECT_EQ(appended.code, 0) << appended.err.toStdString();
        EXPECT_EQ(db.rows("select count(*) from OB_StarShow").value(0).value(0), "806");
    }
    EXPECT_EQ(readFileBytes(jet), jetBytes) << "the Jet file is only read";
}

TEST(JetImport, RefusalsNameTheProblemAndWriteNothing)
{
    QTemporaryDir dir;
    // Works on its own copy of the columns: it replaces the named column, removes it when the
    // replacement is empty, or appends the replacement when the name is not there. An empty
    // replacement therefore needs a name that is in the list.
    auto changed = [](QList<Column> columns, const QString &name, std::optional<Column> replacement) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].name == name) {
                if (replacement)
                    columns[i] = *replacement;
                else
                    columns.removeAt(i);
                return columns;
            }
        columns.append(*replacement);
        return columns;
    };
    // The single row is NULL throughout and as wide as the columns, so a refusal can only come
    // from the table's layout.
    auto table = [&](const QList<Column> &columns) {
        Table t{"OB_StarShow", columns, {}};
        t.rows << QVariantList(columns.size(), QVariant());
        return t;
    };
    Table unreadable = observations();
    // NaN is no day count. The row is the sixth, id 1000 + 6, which is what the expected message
    // names; five good rows precede it, so an import that wrote as it read would leave a target
    // behind.
    unreadable.rows[5][2] = QVariant::fromValue(Days{std::nan("")});
    // The text holds the phrase found in a Jet header, but at the start of the file and not at
    // byte 4, so it must not pass for one.
    writeFileBytes(dir.filePath("notes.txt"), "Standard Jet DB, said the note");
    writeFileBytes(dir.filePath("empty.mdb"), QByteArray());
    const struct {
        const char *what;
        QString file;
        const char *message;
    } cases[] = {
        {"a text file", dir.filePath("notes.txt"), "is no Jet database"},
        {"an empty file", dir.filePath("empty.mdb"), "is no Jet database"},
        {"no OB_StarShow", writeJet(dir, "other.mdb", {Table{"Observations", layout(), {}}}), "holds no table OB_StarShow"},
        {"a column more", writeJet(dir, "more.mdb", {table(changed(layout(), "ob_speed", Column{"ob_speed", Double}))}),
         "has a column ob_speed"},
        {"a column missing", writeJet(dir, "fewer.mdb", {table(changed(layout(), "ob_tail", std::nullopt))}),
         "has no column ob_tail"},
        {"a column of another type", writeJet(dir, "text.mdb", {table(changed(layout(), "ob_mag", Column{"ob_mag", Text, 10}))}),
         "column ob_mag is of type Text, not a number"},
        {"a row without its date", writeJet(dir, "nan.mdb", {unreadable}), "Row 6 of OB_StarShow (ob_id 1006): ob_datetime holds no date"},
    };
    for (const auto &c : cases) {
        if (c.file.endsWith(".mdb") && !c.file.endsWith("empty.mdb")) {
            // A real Jet file, as mdbtools reads it.
            const Ran tables = run("mdb-tables", {"-1", c.file});
            EXPECT_EQ(tables.code, 0) << c.what;
            // Each of these fixtures has a single user table, so the trimmed listing is its name,
            // also for the one called Observations.
            const QString table = tables.out.trimmed();
            const Ran exported = run("mdb-export", {c.file, table});
            EXPECT_EQ(exported.code, 0) << c.what;
            EXPECT_TRUE(exported.err.isEmpty()) << c.what << ": " << exported.err.toStdString();
        }
        // A target of its own for each case, so the check that no file exists cannot be upset by
        // another case.
        const QString target = dir.filePath(QString("target-%1.db").arg(c.what).replace(' ', '-'));
        const Ran r = tool({"import-jet", c.file, target});
        EXPECT_NE(r.code, 0) << c.what;
        EXPECT_TRUE(r.err.contains(c.message)) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(target)) << c.what << ": nothing written";
    }
    // A target that exists keeps what it had.
    const QString kept = dir.filePath("kept.db");
    ASSERT_EQ(tool({"new-database", kept}).code, 0);
    // Taken after new-database has made the file and before the import that fails, so even a
    // change that leaves the row count alone would show.
    const QByteArray before = readFileBytes(kept);
    EXPECT_NE(tool({"import-jet", dir.filePath("nan.mdb"), kept}).code, 0);
    EXPECT_EQ(readFileBytes(kept), before);
}

TEST(JetImport, AJet3FileToo)
{
    QTemporaryDir dir;
    Table t{"OB_StarShow", layout(), {}};
    // Jet 3 stores text in a single-byte code page, not in Unicode; the accented letters show
    // whether it is converted to the right characters.
    for (int i = 1; i <= 120; ++i)
        t.rows << QVariantList{i, i, days(1998, 11, 17, 3, i % 60, 0), "Yellow", 1.5, i, 2, 3, 4, 1, "Léonides",
                               days(1998, 11, 17, 8, 0, 0), QVariant(), QString("météore %1").arg(i), "1377/08/26"};
    t.rows << QVariantList{121, 121, days(1880, 2, 1, 6, 30, 0), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                           QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
    const QString jet = dir.filePath("SkyDB97.mdb");
    writeFileBytes(jet, WriteJet3({t}));
    const Ran version = run("mdb-ver", {jet});
    EXPECT_EQ(version.out.trimmed(), "JET3");
    const Ran exported = run("mdb-export", {"-T", "%Y-%m-%d %H:%M:%S", jet, "OB_StarShow"});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();
    // 120 rows, the one of 1880 and the header line make 122.
    EXPECT_EQ(exported.out.trimmed().split('\n').size(), 122);
    // No text for NULL is given to this export, so the empty ob_extra of row 7 shows as nothing
    // between two commas.
    EXPECT_TRUE(exported.out.contains("\"Léonides\",\"1998-11-17 08:00:00\",,\"météore 7\"")) << exported.out.left(400).toStdString();

    const QString target = dir.filePath("Vellumsky.db");
    const Ran r = tool({"import-jet", jet, target});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QStringList> rows = queryRows(target, "select ob_datetime, ob_starshowname, ob_comment, ob_color from OB_StarShow order by ob_id");
    ASSERT_EQ(rows.size(), 121);
    EXPECT_EQ(rows[6], (QStringList{"1998-11-17 03:07:00", "Léonides", "météore 7", "Yellow"}));
    EXPECT_EQ(rows[120].mid(0, 2), (QStringList{"1880-02-01 06:30:00", "NULL"}));
}

namespace {

constexpr int Jet4Page = 4096;

// Sixty rows on two data pages (pages 6 and 7, after the definition on page 5); row 10's comment
// on one long-value row, row 20's on a chain of two; the long-value pages come last.
Table longValueNight()
{
    Table t{"OB_StarShow", layout(), {}};
    t.longValues = true;
    for (int i = 1; i <= 60; ++i)
        t.rows << QVariantList{i, i, days(2024, 12, 14, 1, i % 60, 0), "White", 2.0, i, i, 30, 40, 3, "Geminids",
                               QVariant(), QVariant(), QString("meteor %1").arg(i), "1403/09/24"};
    // Index 9 is the row with ob_id 10, and 13 is ob_comment. Plain ASCII is stored as one byte a
    // character after a two-byte mark, so the memos take 302 and 2502 bytes, the lengths the
    // damage test searches for.
    t.rows[9][13] = QString(300, 'x');
    t.rows[19][13] = QString(2500, 'y');
    return t;
}

// Jet numbers are little-endian whatever the machine. These helpers do not check the offset, so
// the caller must keep it inside the array.
quint32 get32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
void set32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }
void set16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }

// Where the long-value header with that first word lies among the data pages.
qsizetype headerAt(const QByteArray &file, quint32 first)
{
    // Scans the two data pages, bytes 24576 to 32767, at every offset since headers need not be
    // aligned. The same four bytes may occur by chance, so the next words must also look like a
    // header; -1 means none was found.
    QByteArray word(4, '\0');
    set32(word, 0, first);
    // The word followed by a pointer to a long-value page (8 on) and a zero word.
    for (qsizetype at = file.indexOf(word, 6 * Jet4Page); at >= 0 && at < 8 * Jet4Page; at = file.indexOf(word, at + 1))
        if ((get32(file, at + 4) >> 8) >= 8 && (get32(file, at + 4) >> 8) < 16 && get32(file, at + 8) == 0)
            return at;
    return -1;
}

// The byte where the row a pg_row names begins.
qsizetype rowAt(const QByteArray &file, quint32 pgRow)
{
    // A pg_row holds the page in its upper 24 bits and the row in the lowest 8: 0x0801 is row 1 of
    // page 8. That page's table of two-byte row offsets starts at byte 14, so the entry is at
    // 32768 + 14 + 2.
    const qsizetype page = qsizetype(pgRow >> 8) * Jet4Page;
    return page + qFromLittleEndian<quint16>(file.constData() + page + 14 + 2 * (pgRow & 0xFF));
}

} // namespace

TEST(JetImport, LongValuesOnTheirOwnPagesAreImportedWhole)
{
    QTemporaryDir dir;
    const QString jet = writeJet(dir, "lval.mdb", {longValueNight()});
    const Ran exported = run("mdb-export", {jet, "OB_StarShow"});
    ASSERT_EQ(exported.code, 0);
    EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.contains(QString(2500, 'y'))) << "mdbtools follows the chain";

    const QString target = dir.filePath("night.db");
    const Ran r = tool({"import-jet", jet, target});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QStringList> rows = queryRows(target, "select ob_comment from OB_StarShow order by ob_id");
    ASSERT_EQ(rows.size(), 60);
    EXPECT_EQ(rows[9].value(0), QString(300, 'x'));
    EXPECT_EQ(rows[19].value(0), QString(2500, 'y'));
    // The last row has a short memo, which shows that the long ones before it did not shift the
    // values that follow.
    EXPECT_EQ(rows[59].value(0), "meteor 60");
}

// Every kind of damage that libmdb reads past (short files, holes, wrong row counts, long values
// it cannot follow) refuses the whole import, names the problem and writes nothing.
TEST(JetImport, ADamagedFileIsRefusedWholeNamingTheDamage)
{
    QTemporaryDir dir;
    const QByteArray good = WriteJet4({longValueNight()});
    // The damage is placed by page number times page size, which needs a file of whole pages.
    ASSERT_EQ(good.size() % Jet4Page, 0);
    // The upper bits of the first word tell how the memo is stored: 0x40000000 marks a value on a
    // single row, and no flag marks a chain. The rest is the length in bytes.
    const qsizetype single = headerAt(good, 302 | 0x40000000), chain = headerAt(good, 2502);
    ASSERT_GT(single, 0);
    ASSERT_GT(chain, 0);
    // Read from the undamaged file, since the cases below overwrite these pointers or compute new
    // ones from them.
    const quint32 singleRow = get32(good, single + 4), chainFirst = get32(good, chain + 4);
    const int lvalPage = int(std::min(singleRow, chainFirst) >> 8);
    ASSERT_EQ(lvalPage, 8) << "the long values follow the two data pages";

    // Each case changes one thing in a copy of the good file. Rows of a chain begin with a pointer
    // to the next row: pointing it at itself makes a loop, and zero ends the chain after the first
    // 1796 of 2502 bytes, leaving 706 unread.
    const struct {
        const char *what;
        std::function<void(QByteArray &)> damage;
        const char *message;
    } cases[] = {
        {"cut after the table's definition", [](QByteArray &b) { b.truncate(6 * Jet4Page); }, "beyond the end of the file"},
        {"cut inside the long-value pages", [&](QByteArray &b) { b.truncate(qsizetype(lvalPage) * Jet4Page + 100); },
         "beyond the end of the file"},
        {"a data page's row count cut", [](QByteArray &b) { set16(b, 6 * Jet4Page + 12, 1); }, "but only"},
        {"a column's var index flipped",
         [](QByteArray &b) {
             // ob_comment's descriptor: the 14th of 25-byte entries after the 63-byte head.
             const qsizetype descriptor = 5 * Jet4Page + 63 + 13 * 25;
             // The offset is 20480 + 63 + 325 = 20868, and a descriptor begins with the column's
             // type. If the layout moves, this stops the case before it changes some other byte.
             ASSERT_EQ(quint8(b[descriptor]), Memo);
             // Flipping the lowest bit moves the index by one, onto the slot of a neighbouring
             // column of variable length.
             b[descriptor + 7] = char(b[descriptor + 7] ^ 0x01);
         },
         "share the variable slot"},
        {"a memo past the end of the file", [&](QByteArray &b) { set32(b, single + 4, 9999u << 8); }, "beyond the end of the file"},
        {"a memo aimed at a data page", [&](QByteArray &b) { set32(b, single + 4, 6u << 8); }, "which holds no long values"},
        {"a memo longer than its row", [&](QByteArray &b) { set32(b, single, 900 | 0x40000000); }, "says 900 bytes but its row holds 302"},
        {"a chain looping on itself", [&](QByteArray &b) { set32(b, rowAt(b, chainFirst), chainFirst); }, "loop back"},
        {"a chain cut short", [&](QByteArray &b) { set32(b, rowAt(b, chainFirst), 0); }, "hold 1796 of the 2502 bytes"},
    };
    for (const auto &c : cases) {
        // The copy shares its bytes with the good file until the first write, which detaches it,
        // so damage does not carry over to the next case.
        QByteArray bytes = good;
        c.damage(bytes);
        const QString jet = dir.filePath(QString("%1.mdb").arg(c.what).replace(' ', '-'));
        writeFileBytes(jet, bytes);
        const QString target = dir.filePath(QString("%1.db").arg(c.what).replace(' ', '-'));
        const Ran r = tool({"import-jet", jet, target});
        EXPECT_EQ(r.code, 1) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("nothing was imported")) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("imported;")) << c.what;
        EXPECT_FALSE(QFile::exists(target)) << c.what << ": nothing written";
    }

    // A Jet header followed by two gigabytes of holes.
    const QString holes = dir.filePath("holes.mdb");
    {
        // The block ends the file object's life, so the header is flushed and the file closed
        // before the tool opens it.
        QFile file(holes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(good.left(Jet4Page));
        // 2 << 30 is 2147483648, one more than a 32-bit int can hold, hence the qint64. The bytes
        // after the header read as zeros, and file systems with sparse files use hardly any disk
        // space for them.
        ASSERT_TRUE(file.resize(qint64(2) << 30));
    }
    const Ran r = tool({"import-jet", holes, dir.filePath("holes.db")});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("holes.db")));
}
