/*
 * Reads the observations and saved queries of a Jet database through libmdb and gives back either
 * all of them or an error. ReadJetObservations checks the file, catches what libmdb prints and
 * calls readJet. That compares the table's columns with a fixed layout, checks the definition and
 * page list for damage, and only then walks the rows with eachRow. libmdb tends to carry on past
 * damage, so null marks, long values and the row count are checked here as well. Each failure is
 * raised as a VellumError, and no partial result leaves the code.
 */
#include "jet_import.h"

#include "common/errors.h"
#include "observations/columns.h"
#include "observations/jet_signature.h"
#include "regional/text_forms.h"

#include <QDate>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <variant>
#include <vector>

#include <mdbtools.h>
#include <unistd.h>

namespace {

// What a layout column may hold, wider than a single Jet type: takes lists the types each kind
// accepts. Key accepts the same types as Integer.
enum class Kind { Key, Integer, Real, DateTime, Text };

// One expected column. The name is compared without regard to case, and the position in Layout
// decides the order of the imported values.
struct LayoutColumn {
    const char *name;
    Kind kind;
};

// OB_StarShow as the earlier program kept it: positions 0 to 14, the columns every search reads.
const LayoutColumn Layout[] = {
    {ColumnNames[Column::Key], Kind::Key},           {ColumnNames[Column::SeqNo], Kind::Integer},
    {ColumnNames[Column::DateTime], Kind::DateTime}, {ColumnNames[Column::Colour], Kind::Text},
    {ColumnNames[Column::Magnitude], Kind::Real},    {ColumnNames[Column::StartX], Kind::Integer},
    {ColumnNames[Column::StartY], Kind::Integer},    {ColumnNames[Column::EndX], Kind::Integer},
    {ColumnNames[Column::EndY], Kind::Integer},      {ColumnNames[Column::Trail], Kind::Integer},
    {ColumnNames[Column::ShowerName], Kind::Text},   {ColumnNames[Column::Stored], Kind::DateTime},
    {ColumnNames[Column::Extra], Kind::Text},        {ColumnNames[Column::Comment], Kind::Text},
    {ColumnNames[Column::PersianDate], Kind::Text},
};

// Accepts the narrower and wider types of one family, so a Byte column passes where a whole number
// is wanted, while a Text column holding digits does not.
bool takes(Kind kind, int type)
{
    switch (kind) {
    case Kind::Key:
    case Kind::Integer: return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
    case Kind::Real: return type == MDB_DOUBLE || type == MDB_FLOAT || type == MDB_MONEY;
    case Kind::DateTime: return type == MDB_DATETIME;
    case Kind::Text: return type == MDB_TEXT || type == MDB_MEMO;
    }
    return false;
}

// The wording for error messages, made to follow "is of type Long Integer, not".
const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Key:
    case Kind::Integer: return "a whole number";
    case Kind::Real: return "a number";
    case Kind::DateTime: return "a date and time";
    case Kind::Text: return "a text";
    }
    return "";
}

// Names the type found in the file for an error message. A type outside the list is shown as two
// hexadecimal digits, so 15 gives "0x0f".
QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL: return QStringLiteral("Boolean");
    case MDB_BYTE: return QStringLiteral("Byte");
    case MDB_INT: return QStringLiteral("Integer");
    case MDB_LONGINT: return QStringLiteral("Long Integer");
    case MDB_MONEY: return QStringLiteral("Currency");
    case MDB_FLOAT: return QStringLiteral("Single");
    case MDB_DOUBLE: return QStringLiteral("Double");
    case MDB_DATETIME: return QStringLiteral("DateTime");
    case MDB_BINARY: return QStringLiteral("Binary");
    case MDB_TEXT: return QStringLiteral("Text");
    case MDB_OLE: return QStringLiteral("OLE");
    case MDB_MEMO: return QStringLiteral("Memo");
    default: return QStringLiteral("0x%1").arg(type, 2, 16, QLatin1Char('0'));
    }
}

// Closes the database on each way out, exceptions included. It must be declared before any
// TableDef of the same database: destruction runs backwards, so the table is freed while its
// database is still open.
struct Handle {
    MdbHandle *mdb = nullptr;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};
// Owns a table definition from mdb_read_table; null, from a failed read, is allowed and frees
// nothing.
struct TableDef {
    MdbTableDef *table = nullptr;
    ~TableDef()
    {
        if (table)
            mdb_free_tabledef(table);
    }
};

// What libmdb writes to standard error while it reads: it reports short reads, pages beyond the
// end and memos it cannot follow there, and goes on with what it has.
class ErrorCapture {
public:
    // Points descriptor 2 at a temporary file, which catches C library output that a C++ stream
    // could not. The redirection holds for the whole process, so other threads' messages land in
    // the file too while it lasts.
    ErrorCapture()
    {
        // Text already buffered belongs to the real standard error and has to leave before the
        // descriptor changes.
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = m_file ? ::dup(STDERR_FILENO) : -1;
        // Without a working redirection m_saved goes back to -1, the mark for "nothing to
        // restore", and reading goes on with nothing captured.
        if (m_saved >= 0 && ::dup2(::fileno(m_file), STDERR_FILENO) < 0) {
            ::close(m_saved);
            m_saved = -1;
        }
    }
    // Covers the way out without take; after take, restore finds nothing left to do.
    ~ErrorCapture()
    {
        restore();
        if (m_file)
            std::fclose(m_file);
    }
    // A copy would close the same file and descriptor a second time.
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;

    // Standard error back as it was; what was written meanwhile, its lines joined by "; ".
    QString take()
    {
        // Comes before the reading, because restore flushes the last buffered messages into the
        // temporary file.
        restore();
        if (!m_file)
            return {};
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray text;
        char buffer[4096];
        size_t n;
        // Stops at 64 KiB, so a badly damaged file that draws endless messages cannot fill the
        // memory.
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0 && text.size() < 65536)
            text.append(buffer, qsizetype(n));
        QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.trimmed();
        lines.removeAll(QString());
        // Three messages are enough to show the kind of damage; the ellipsis says that there were
        // more.
        if (lines.size() > 3)
            lines = lines.mid(0, 3) << QStringLiteral("…");
        return lines.join(QStringLiteral("; "));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        // The flush has to happen while descriptor 2 still leads to the temporary file, or the
        // pending messages would appear on the real standard error and be lost to take.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    std::FILE *m_file = nullptr;
    // A duplicate of the original standard error, or -1 when nothing is redirected.
    int m_saved = -1;
};

// A data page's row: its bytes from the page's offset table; empty when the page or row is none.
struct PageRow {
    // Points into libmdb's alternate page buffer and is not owned: the next longValueRow call
    // overwrites it.
    unsigned char *bytes = nullptr;
    int length = 0;
};

// Keeps the low 13 bits of an offset table entry, the position on the page, and drops the upper
// three: 0x4F00 gives 0x0F00.
constexpr unsigned OffsetMask = 0x1FFF;

// The LVAL row a long value's pg_row names, read whole; a text saying why it is none otherwise.
std::variant<PageRow, QString> longValueRow(MdbHandle *mdb, quint32 pgRow, qint64 pages)
{
    // The page is in the upper 24 bits and the row in the low 8: 0x00012305 is row 5 of page 291.
    const quint32 page = pgRow >> 8, row = pgRow & 0xFF;
    if (page == 0 || qint64(page) >= pages)
        return QStringLiteral("page %1, beyond the end of the file (%2 pages)").arg(page).arg(pages);
    // Read into the alternate buffer on purpose: the main one still holds the row whose fields
    // eachRow is decoding.
    if (mdb_read_alt_pg(mdb, page) != mdb->fmt->pg_size)
        return QStringLiteral("page %1 cannot be read whole").arg(page);
    unsigned char *p = mdb->alt_pg_buf;
    if (p[0] != 0x01 || std::memcmp(p + 4, "LVAL", 4) != 0)
        return QStringLiteral("page %1, which holds no long values").arg(page);
    const int pageSize = int(mdb->fmt->pg_size), rco = mdb->fmt->row_count_offset;
    const quint32 rows = mdb_get_int16(p, rco);
    if (row >= rows)
        return QStringLiteral("row %1 of page %2, which has %3 rows").arg(row).arg(page).arg(rows);
    // Rows are laid down from the end of the page towards its front, so a row ends where the one
    // before it starts, and row 0 ends with the page. On a 4096-byte page with row 0 at 4000 and
    // row 1 at 3900, row 1 covers 3900 to 3999, 100 bytes.
    const int start = int(mdb_get_int16(p, rco + 2 + int(row) * 2) & OffsetMask);
    const int end = row == 0 ? pageSize : int(mdb_get_int16(p, rco + int(row) * 2) & OffsetMask);
    // A row may not begin inside the offset table or run backwards; with these limits the length
    // below is never negative and the bytes stay within the page.
    if (start < rco + 2 + int(rows) * 2 || start > end || end > pageSize)
        return QStringLiteral("row %1 of page %2, whose place on the page is damaged").arg(row).arg(page);
    return PageRow{p + start, end - start};
}

// Checks a memo or OLE field's long-value header against the pages it names: an inline value of
// its stated length, one LVAL row of it, or a chain of rows adding up to it without a loop.
// Returns why it cannot be followed, or "" when it can.
QString longValueProblem(MdbHandle *mdb, const unsigned char *field, int size, qint64 pages)
{
    if (size == 0)
        return {};
    // The header must be there in full before its first eight bytes are read below.
    if (size < 12)
        return QStringLiteral("its header is cut short (%1 of 12 bytes)").arg(size);
    const quint32 head = quint32(mdb_get_int32(const_cast<unsigned char *>(field), 0));
    // The low 30 bits are the length, the top two say how the value is kept. A head of 0x80000005
    // is an inline value of 5 bytes, so the field must be 12 + 5 = 17 bytes long.
    const quint32 length = head & 0x3FFFFFFF;
    const quint32 first = quint32(mdb_get_int32(const_cast<unsigned char *>(field), 4));
    if (head & 0x80000000u) {
        if (qint64(length) != size - 12)
            return QStringLiteral("it says %1 bytes but holds %2").arg(length).arg(size - 12);
        return {};
    }
    // The whole row is the value here, with no link in front, so its length must match exactly.
    if (head & 0x40000000u) {
        const auto row = longValueRow(mdb, first, pages);
        if (const QString *why = std::get_if<QString>(&row))
            return QStringLiteral("it points at ") + *why;
        if (qint64(std::get<PageRow>(row).length) != length)
            return QStringLiteral("it says %1 bytes but its row holds %2").arg(length).arg(std::get<PageRow>(row).length);
        return {};
    }
    if (head & 0xC0000000u)
        return QStringLiteral("its kind (0x%1) is unknown").arg(head >> 30, 0, 16);
    // Addresses already visited. Without them a chain of pieces that carry no data could circle
    // for ever, as the running total would not grow.
    QSet<quint32> seen;
    qint64 total = 0;
    for (quint32 at = first; at != 0;) {
        if (seen.contains(at))
            return QStringLiteral("its pieces loop back to page %1, row %2").arg(at >> 8).arg(at & 0xFF);
        seen.insert(at);
        const auto row = longValueRow(mdb, at, pages);
        if (const QString *why = std::get_if<QString>(&row))
            return QStringLiteral("a piece points at ") + *why;
        const PageRow piece = std::get<PageRow>(row);
        if (piece.length < 4)
            return QStringLiteral("a piece on page %1 is cut short").arg(at >> 8);
        // Each piece starts with four bytes naming the next one, which are no part of the value:
        // rows of 2004 and 1004 bytes add up to 3000.
        total += piece.length - 4;
        if (total > qint64(length))
            return QStringLiteral("its pieces hold more than the %1 bytes it says").arg(length);
        // Taken before the next turn reads another page over these bytes. An address of 0 ends the
        // chain.
        at = quint32(mdb_get_int32(piece.bytes, 0));
    }
    if (total != qint64(length))
        return QStringLiteral("its pieces hold %1 of the %2 bytes it says").arg(total).arg(length);
    return {};
}

// A Jet date-time: whole days since 1899-12-30 (negative before it, the time of day then
// subtracted), in the stored text form.
std::optional<QString> dateTimeText(double days)
{
    // Refuses NaN and infinity, and keeps the number of days small enough for the conversion to an
    // integer and the calendar arithmetic.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return std::nullopt;
    // trunc cuts towards zero, which fits the way negative values are stored: -1.25 is day -1,
    // 1899-12-29, and the fraction 0.25 is 21600 seconds, so 06:00 on that day.
    const double whole = std::trunc(days);
    const qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    // The seconds are added to a date-time, not put into a QTime, so a fraction that rounds up to
    // 86400 carries into the next day. UTC keeps daylight saving changes out of the sum.
    const QDateTime when = QDateTime(QDate(1899, 12, 30).addDays(qint64(whole)), QTime(0, 0), Qt::UTC).addSecs(seconds);
    if (!when.isValid())
        return std::nullopt;
    return DateTimeValue{when.date(), when.time()}.toIsoText();
}

// Every row of a table with each column's value as libmdb gives it (NULL as an invalid QVariant;
// numbers and date-times raw), handed to `visit` with the row's number.
template <typename Visit>
void eachRow(MdbHandle *mdb, MdbTableDef *table, qint64 pages, Visit visit)
{
    const int n = int(table->num_cols);
    std::vector<std::unique_ptr<char[]>> bound;
    std::vector<int> lengths(size_t(n), 0);
    // One megabyte for each column, on the heap; the size is also told to libmdb, so both sides
    // agree on where a buffer ends.
    const size_t bindSize = 1 << 20;
    mdb_set_bind_size(mdb, bindSize);
    for (int i = 0; i < n; ++i) {
        bound.push_back(std::make_unique<char[]>(bindSize));
        mdb_bind_column(table, i + 1, bound.back().get(), &lengths[size_t(i)]);
    }
    mdb_rewind_table(table);
    std::vector<MdbField> fields(size_t(n) + 1);
    int number = 0;
    // Each fetch fills the bound buffers, which serve text values below, and moves the table's
    // position on by one; that is why the row is looked up again as cur_row - 1.
    while (mdb_fetch_row(table)) {
        ++number;
        // The row again, for its null mask and raw values: the page it lies on, cracked by libmdb.
        int start = 0;
        size_t size = 0;
        // The cracked row must have exactly as many fields as the table has columns, or values
        // would be taken from the wrong places.
        if (mdb_read_pg(mdb, table->cur_phys_pg) <= 0 || mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0
            || mdb_crack_row(table, start, size, fields.data()) != n)
            throw VellumError(QStringLiteral("Row %1 of %2 cannot be read; nothing was imported").arg(number).arg(QString::fromUtf8(table->name)));
        QVariantList values;
        for (int i = 0; i < n; ++i) {
            const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            const MdbField &f = fields[size_t(i)];
            if (f.is_null) {
                values.append(QVariant());
                continue;
            }
            // Checked before the bound text is used, because libmdb can hand over a shortened memo
            // as if it were whole.
            if (col->col_type == MDB_MEMO || col->col_type == MDB_OLE) {
                const QString problem = longValueProblem(mdb, static_cast<unsigned char *>(f.value), f.siz, pages);
                if (!problem.isEmpty())
                    throw VellumError(QStringLiteral("Row %1 of %2: the long value of %3 cannot be followed: %4; "
                                                     "nothing was imported")
                                          .arg(number)
                                          .arg(QString::fromUtf8(table->name), QString::fromUtf8(col->name), problem));
            }
            switch (col->col_type) {
            case MDB_BYTE: values.append(int(*static_cast<unsigned char *>(f.value))); break;
            // The casts restore the sign: the bytes FF FF are -1, not 65535. Long integers below
            // get the same treatment in 32 bits.
            case MDB_INT: values.append(int(qint16(mdb_get_int16(f.value, 0)))); break;
            case MDB_LONGINT: values.append(qint64(qint32(mdb_get_int32(f.value, 0)))); break;
            case MDB_DOUBLE:
            case MDB_DATETIME: values.append(mdb_get_double(f.value, 0)); break;
            case MDB_FLOAT: values.append(double(mdb_get_single(f.value, 0))); break;
            // Other types, Currency among them, are passed on as the text libmdb wrote into the
            // bound buffer.
            default: values.append(QString::fromUtf8(bound[size_t(i)].get(), lengths[size_t(i)])); break;
            }
        }
        visit(number, values);
    }
}

// Returns the first match or null. The type is compared too, so another kind of object with the
// same name is not taken for the one wanted. The entry belongs to the catalog and is not freed by
// the caller.
MdbCatalogEntry *entryNamed(MdbHandle *mdb, const QString &name, int type)
{
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == type && QString::fromUtf8(e->object_name).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

// A saved query's SQL as MSysQueries records it: its tables, columns, condition and order.
QMap<qint64, QString> querySql(MdbHandle *mdb, qint64 pages)
{
    // Keyed by object id. A missing or unreadable MSysQueries, or one without the needed columns,
    // gives an empty map, not an error: the observations do not depend on it. A row that eachRow
    // cannot read does raise one.
    QMap<qint64, QString> sql;
    MdbCatalogEntry *entry = entryNamed(mdb, QStringLiteral("MSysQueries"), MDB_TABLE);
    if (!entry)
        return sql;
    TableDef def{mdb_read_table(entry)};
    if (!def.table || !mdb_read_columns(def.table))
        return sql;
    // Column positions by lower-case name, since the order and the case of the names are not
    // relied on.
    QMap<QString, int> at;
    for (unsigned i = 0; i < def.table->num_cols; ++i)
        at.insert(QString::fromUtf8(static_cast<MdbColumn *>(g_ptr_array_index(def.table->columns, i))->name).toLower(), int(i));
    for (const char *needed : {"attribute", "expression", "name1", "name2", "objectid"})
        if (!at.contains(QLatin1String(needed)))
            return sql;
    // The clauses of one query, collected apart because its rows may come in any order of clause.
    struct Parts {
        QStringList tables, columns, order;
        QString where;
    };
    QMap<qint64, Parts> parts;
    eachRow(mdb, def.table, pages, [&](int, const QVariantList &v) {
        // The low 24 bits are the key that readJet later builds from a catalog entry's table_pg,
        // so both masks must stay the same.
        Parts &p = parts[v.value(at["objectid"]).toLongLong() & 0xFFFFFF];
        const QString expression = v.value(at["expression"]).toString(), name1 = v.value(at["name1"]).toString(),
                      name2 = v.value(at["name2"]).toString();
        // The attribute says which clause a row belongs to; others are passed over. For 5, name1
        // "OB_StarShow" with name2 "s" gives "OB_StarShow AS s"; for 11, name1 "D" makes the order
        // descending.
        switch (v.value(at["attribute"]).toInt()) {
        case 5: p.tables << (name2.isEmpty() ? name1 : name1 + QStringLiteral(" AS ") + name2); break;
        case 6: p.columns << (name1.isEmpty() ? expression : expression + QStringLiteral(" AS ") + name1); break;
        case 8: p.where = expression; break;
        case 11: p.order << (name1 == QLatin1String("D") ? expression + QStringLiteral(" DESC") : expression); break;
        default: break;
        }
    });
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // A query with no column rows is shown as selecting everything: one table row and a
        // condition give "SELECT * FROM OB_StarShow WHERE" and the condition.
        QString text = QStringLiteral("SELECT %1 FROM %2")
                           .arg(it->columns.isEmpty() ? QStringLiteral("*") : it->columns.join(QStringLiteral(", ")),
                                it->tables.join(QStringLiteral(", ")));
        if (!it->where.isEmpty())
            text += QStringLiteral(" WHERE ") + it->where;
        if (!it->order.isEmpty())
            text += QStringLiteral(" ORDER BY ") + it->order.join(QStringLiteral(", "));
        sql.insert(it.key(), text);
    }
    return sql;
}

} // namespace

namespace {

// The table's data pages as its usage map lists them; raises for one beyond the end of the file.
void requirePagesWithinFile(MdbHandle *mdb, MdbTableDef *table, qint64 pages)
{
    // Without a usage map there is no page list to check.
    if (!table->usage_map)
        return;
    // The next page after the one given; 0 (or -1 for a map of unknown kind) when there is none.
    for (gint32 page = mdb_map_find_next(mdb, table->usage_map, unsigned(table->map_sz), 0), last = 0; page > last;
         last = page, page = mdb_map_find_next(mdb, table->usage_map, unsigned(table->map_sz), guint32(page)))
        if (qint64(page) >= pages)
            throw VellumError(QStringLiteral("%1 lists page %2 as its own, beyond the end of the file (%3 pages); "
                                             "nothing was imported")
                                  .arg(QString::fromUtf8(table->name))
                                  .arg(page)
                                  .arg(pages));
}

// Two columns read from one place of a row: a damaged definition that libmdb reads without a word.
void requireDistinctPlaces(MdbTableDef *table)
{
    // Columns seen so far, by the three things that must not be shared: number in the row, slot
    // among the variable columns, and byte range in the fixed part.
    QMap<unsigned, QString> varSlots, numbers;
    QList<std::tuple<int, int, QString>> fixed;
    const QString tableName = QString::fromUtf8(table->name);
    // Builds the error and leaves the throwing to the caller.
    auto damaged = [&](const QString &a, const QString &b, const QString &what) {
        return VellumError(QStringLiteral("%1's definition is damaged: its columns %2 and %3 %4; nothing was imported")
                               .arg(tableName, a, b, what));
    };
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        const QString name = QString::fromUtf8(col->name);
        if (const auto other = numbers.constFind(unsigned(col->row_col_num)); other != numbers.constEnd())
            throw damaged(*other, name, QStringLiteral("share the row's column number %1").arg(col->row_col_num));
        numbers.insert(unsigned(col->row_col_num), name);
        if (!col->is_fixed) {
            if (const auto other = varSlots.constFind(col->var_col_num); other != varSlots.constEnd())
                throw damaged(*other, name, QStringLiteral("share the variable slot %1").arg(col->var_col_num));
            varSlots.insert(col->var_col_num, name);
            continue;
        }
        // Ranges exclude their end, so neighbours may touch: 4 bytes at 0 and 8 bytes at 4 are
        // fine, while 8 bytes at 2 overlap the first, as 2 < 4 and 0 < 10.
        for (const auto &[start, size, otherName] : fixed)
            if (col->fixed_offset < start + size && start < col->fixed_offset + col->col_size)
                throw damaged(otherName, name, QStringLiteral("overlap in the row's fixed part"));
        fixed.append({col->fixed_offset, col->col_size, name});
    }
}

// The order matters: the columns are matched first, then the definition and page list are checked,
// then the rows are read and counted, and the queries come last. Each step relies on the ones
// before it.
JetObservations readJet(const QString &path)
{
    Handle h{mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS)};
    if (!h.mdb || !mdb_read_catalog(h.mdb, MDB_ANY))
        throw VellumError(QStringLiteral("\"%1\" cannot be read as a Jet database").arg(path));
    MdbCatalogEntry *entry = entryNamed(h.mdb, QStringLiteral("OB_StarShow"), MDB_TABLE);
    if (!entry)
        throw VellumError(QStringLiteral("\"%1\" holds no table OB_StarShow").arg(path));
    TableDef def{mdb_read_table(entry)};
    if (!def.table || !mdb_read_columns(def.table))
        throw VellumError(QStringLiteral("The table OB_StarShow of \"%1\" cannot be read").arg(path));

    // The columns by name, each of the layout's kind, none missing and none more.
    std::vector<int> from(std::size(Layout), -1);
    for (unsigned i = 0; i < def.table->num_cols; ++i) {
        const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def.table->columns, i));
        const QString name = QString::fromUtf8(col->name);
        size_t k = 0;
        // Ends at the layout's size when no name fits, which the next test takes as an unknown
        // column.
        while (k < std::size(Layout) && name.compare(QLatin1String(Layout[k].name), Qt::CaseInsensitive) != 0)
            ++k;
        if (k == std::size(Layout))
            throw VellumError(QStringLiteral("OB_StarShow has a column %1 that the layout does not have; nothing was imported").arg(name));
        if (!takes(Layout[k].kind, col->col_type))
            throw VellumError(QStringLiteral("OB_StarShow's column %1 is of type %2, not %3; nothing was imported")
                                  .arg(name, typeName(col->col_type), QLatin1String(kindName(Layout[k].kind))));
        // Maps a layout position to the file's column index, so the file may keep its columns in
        // another order; -1 marks one not found.
        from[k] = int(i);
    }
    for (size_t k = 0; k < std::size(Layout); ++k)
        if (from[k] < 0)
            throw VellumError(QStringLiteral("OB_StarShow has no column %1; nothing was imported").arg(QLatin1String(Layout[k].name)));

    requireDistinctPlaces(def.table);
    // Counts whole pages only: a file of 10000 bytes with 4096-byte pages has 2, and a reference
    // to the cut-off third is refused.
    const qint64 pages = QFileInfo(path).size() / qint64(h.mdb->fmt->pg_size);
    requirePagesWithinFile(h.mdb, def.table, pages);
    JetObservations result;
    // Starts at 1 because the key at position 0 is not imported; it only serves to name a row in
    // an error message. The row loop below has to start at the same place to keep values under
    // their columns.
    for (size_t k = 1; k < std::size(Layout); ++k)
        result.columns << QLatin1String(Layout[k].name);
    eachRow(h.mdb, def.table, pages, [&](int number, const QVariantList &values) {
        QVariantList row;
        for (size_t k = 1; k < std::size(Layout); ++k) {
            QVariant v = values.value(from[k]);
            // A NULL date is left as NULL; only a stored number is turned into text, and one that
            // gives no date ends the import.
            if (Layout[k].kind == Kind::DateTime && v.isValid()) {
                const std::optional<QString> text = dateTimeText(v.toDouble());
                if (!text)
                    throw VellumError(QStringLiteral("Row %1 of OB_StarShow (%4 %2): %3 holds no date; nothing was imported")
                                          .arg(number)
                                          .arg(values.value(from[0]).toString(), QLatin1String(Layout[k].name), QLatin1String(Layout[0].name)));
                v = *text;
            }
            row.append(v);
        }
        result.rows.append(row);
    });

    // Rows the definition counts but no page gave (pages cut off, a damaged row count or column).
    if (qint64(def.table->num_rows) != result.rows.size())
        throw VellumError(QStringLiteral("OB_StarShow's definition counts %1 row(s), but only %2 could be read; "
                                         "nothing was imported")
                              .arg(def.table->num_rows)
                              .arg(result.rows.size()));

    // Looked up by the same 24-bit key that querySql uses. A query without an entry there keeps
    // its name and gets an empty text.
    const QMap<qint64, QString> sql = querySql(h.mdb, pages);
    for (unsigned i = 0; i < h.mdb->num_catalog; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(h.mdb->catalog, i));
        if (e->object_type == MDB_QUERY)
            result.queries.append({QString::fromUtf8(e->object_name), sql.value(qint64(e->table_pg) & 0xFFFFFF)});
    }
    return result;
}

} // namespace

// The entry point. The two checks on the file come before the capture starts, so their errors need
// nothing restored.
JetObservations ReadJetObservations(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw VellumError(QStringLiteral("\"%1\" is no file").arg(path));
    if (!IsJetDatabaseFile(path))
        throw VellumError(QStringLiteral("\"%1\" is no Jet database").arg(path));
    // Whatever libmdb reports while reading is a problem of the file: none of it is imported.
    ErrorCapture libmdb;
    JetObservations result;
    try {
        result = readJet(path);
    } catch (const VellumError &e) {
        // Standard error is put back before the error goes on, and libmdb's own words are added to
        // the message when there are any, as they often tell the cause.
        const QString said = libmdb.take();
        if (said.isEmpty())
            throw;
        throw VellumError(e.message() + QStringLiteral(" (libmdb: %1)").arg(said));
    }
    // A read that seemed to succeed is still refused if libmdb printed anything, since it may have
    // filled in for data it could not get.
    if (const QString said = libmdb.take(); !said.isEmpty())
        throw VellumError(QStringLiteral("\"%1\" is damaged: libmdb reports \"%2\" while reading it; nothing was imported")
                              .arg(path, said));
    return result;
}
