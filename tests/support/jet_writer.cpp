/*
 * Builds a whole Jet 3 or Jet 4 database file in memory from a list of tables; the two versions
 * share one path and differ by the Format handed down. Rows are encoded first, to learn how many
 * pages each table takes, and then the pages are appended in the order of the numbers given out.
 * Pointers hold those numbers, so a page's place in the file must equal its number. Content beyond
 * the writer's limits on rows, definitions or page count raises std::runtime_error.
 */
#include "support/jet_writer.h"

#include <QDate>
#include <QTime>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Jet {

namespace {

constexpr int Unknown1625 = 1625;

// The layout of one Jet version.
struct Format {
    bool jet3;
    int page;          // bytes a page
    int dataHeader;    // bytes before a data page's row offsets
    int rowCountAt;    // the row count of a data page
    // A row of this length must fit on an empty page with its 2-byte offset: for Jet 4, 4096 - 14
    // - 2 = 4080, above 4060.
    int maxRow;        // the longest row this writer writes
};
const Format Jet4Format{false, 4096, 14, 12, 4060};
// Rows of Jet 3 stay within 256 bytes: no jump table is needed then.
const Format Jet3Format{true, 2048, 10, 8, 256};

// RC4 keystream of the fixed header key C7 DA 39 6B over the 128 header bytes from offset 24.
const quint8 HeaderMask[128] = {
    0xb5, 0x6f, 0x03, 0x62, 0x61, 0x08, 0xc2, 0x55, 0xeb, 0xa9, 0x67, 0x72, 0x43, 0x3f, 0x00, 0x9c, 0x7a, 0x9f, 0x90,
    0xff, 0x80, 0x9a, 0x31, 0xc5, 0x79, 0xba, 0xed, 0x30, 0xbc, 0xdf, 0xcc, 0x9d, 0x63, 0xd9, 0xe4, 0xc3, 0x7b, 0x42,
    0xfb, 0x8a, 0xbc, 0x4e, 0x86, 0xfb, 0xec, 0x37, 0x5d, 0x44, 0x9c, 0xfa, 0xc6, 0x5e, 0x28, 0xe6, 0x13, 0xb6, 0x8a,
    0x60, 0x54, 0x94, 0x7b, 0x36, 0xf5, 0x72, 0xdf, 0xb1, 0x77, 0xf4, 0x13, 0x43, 0xcf, 0xaf, 0xb1, 0x33, 0x34, 0x61,
    0x79, 0x5b, 0x92, 0xb5, 0x7c, 0x2a, 0x05, 0xf1, 0x7c, 0x99, 0x01, 0x1b, 0x98, 0xfd, 0x12, 0x4f, 0x4a, 0x94, 0x6c,
    0x3e, 0x60, 0x26, 0x5f, 0x95, 0xf8, 0xd0, 0x89, 0x24, 0x85, 0x67, 0xc6, 0x1f, 0x27, 0x44, 0xd2, 0xee, 0xcf, 0x65,
    0xed, 0xff, 0x07, 0xc7, 0x46, 0xa1, 0x78, 0x16, 0x0c, 0xed, 0xe9, 0x2d, 0x62, 0xd4};

// Overwrites bytes that must already exist, and keeps the low 16 bits of v.
void put16(QByteArray &b, int at, int v) { qToLittleEndian<quint16>(quint16(v), b.data() + at); }
void put32(QByteArray &b, int at, qint64 v) { qToLittleEndian<quint32>(quint32(v), b.data() + at); }
void add16(QByteArray &b, int v)
{
    b.append(2, '\0');
    put16(b, int(b.size()) - 2, v);
}
void add32(QByteArray &b, qint64 v)
{
    b.append(4, '\0');
    put32(b, int(b.size()) - 4, v);
}
void addDouble(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    b.append(8, '\0');
    qToLittleEndian<quint64>(bits, b.data() + b.size() - 8);
}

// The row takes the low byte and the page the bits above it: page 3, row 2 gives 0x302. Pages that
// are pointed into therefore hold at most 255 rows.
quint32 pgRow(int page, int row) { return quint32(page) << 8 | quint32(row); }

bool isFixed(Type t) { return t != Text && t != Memo && t != Ole && t != Binary; }
int fixedLength(Type t)
{
    switch (t) {
    case Byte: return 1;
    case Integer: return 2;
    case Long: return 4;
    default: return 8;
    }
}

QByteArray ucs2(const QString &text)
{
    QByteArray b;
    for (QChar c : text)
        add16(b, c.unicode());
    return b;
}

// Jet 4 text: compressed (FF FE, one-byte mode, 00 toggling to UCS-2 pairs and back) when no
// character has a zero low byte, else plain UCS-2.
QByteArray codePageText(const QString &text)
{
    // One byte a character, so the byte count equals the character count.
    QByteArray b;
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            throw std::runtime_error("a Jet 3 text beyond Latin-1");
        b.append(char(c.unicode()));
    }
    return b;
}

QByteArray jetText(const QString &text)
{
    // In compressed text a 00 byte is the toggle, so a character such as U+0100, whose low byte is
    // 00, would be read as a change of mode.
    for (QChar c : text)
        if ((c.unicode() & 0xFF) == 0)
            return ucs2(text);
    QByteArray b("\xFF\xFE", 2);
    bool oneByte = true;
    for (QChar c : text) {
        const bool narrow = c.unicode() < 0x100;
        // The toggle is written just where the width changes: "a" followed by U+0416 gives FF FE
        // 61 00 16 04.
        if (narrow != oneByte) {
            b.append('\0');
            oneByte = narrow;
        }
        if (narrow)
            b.append(char(c.unicode()));
        else
            add16(b, c.unicode());
    }
    return b;
}

// Where each column's value sits in a row. Both lists have an entry for every column, with 0 as
// filler in the one that does not apply, so check the type before using an entry. Long, Text,
// Integer give offsets 0, 0, 4, a fixedSize of 6 and a varCount of 1.
struct Layout {
    QList<int> fixedOffset, varIndex;
    int fixedSize = 0, varCount = 0;
};

Layout layoutOf(const Table &t)
{
    Layout l;
    for (const Column &c : t.columns) {
        if (isFixed(c.type)) {
            l.fixedOffset << l.fixedSize;
            l.varIndex << 0;
            l.fixedSize += fixedLength(c.type);
        } else {
            l.fixedOffset << 0;
            l.varIndex << l.varCount++;
        }
    }
    return l;
}

// The bytes returned must be as many as fixedLength says for the type, or the columns behind would
// shift in the row. A DateTime cell has to carry a Days value, as DaysOf makes.
QByteArray fixedBytes(Type type, const QVariant &v)
{
    QByteArray b;
    switch (type) {
    case Byte: b.append(char(v.toInt())); break;
    case Integer: add16(b, v.toInt()); break;
    case Long: add32(b, v.toLongLong()); break;
    case DateTime: addDouble(b, v.value<Days>().value); break;
    default: addDouble(b, v.toDouble()); break;
    }
    return b;
}

// Long values placed on LVAL pages from firstPage on, in the order they come.
struct LongValues {
    const Format &f;
    int firstPage = 0;
    QList<QList<QByteArray>> pages;
    // Bytes left on the last page, counting 2 for the offset of each row placed.
    int free = 0;

    quint32 place(const QByteArray &row)
    {
        // With no page yet the first test opens one, so clearing the pages is enough to start
        // afresh, whatever free still holds.
        if (pages.isEmpty() || free < row.size() + 2 || pages.last().size() >= 255) {
            pages << QList<QByteArray>{};
            free = f.page - f.dataHeader;
        }
        pages.last() << row;
        free -= int(row.size()) + 2;
        // The pointer is right only if firstPage is already the final one; the pages themselves
        // come out the same for any value.
        return pgRow(firstPage + int(pages.size()) - 1, int(pages.last().size()) - 1);
    }
    // The 12-byte header of a value kept here: one row, or a chain placed from its last piece.
    QByteArray header(const QByteArray &data)
    {
        QByteArray b;
        if (data.size() <= LongValueRowLimit) {
            // The bit 0x40000000 beside the length says that the value lies in a single row
            // elsewhere; a chain has the bare length.
            add32(b, qint64(data.size()) | qint64(0x40000000));
            add32(b, place(data));
        } else {
            QList<QByteArray> pieces;
            // Each piece leaves 4 bytes of its row for the pointer to the next piece.
            for (qsizetype at = 0; at < data.size(); at += LongValueRowLimit - 4)
                pieces << data.mid(at, LongValueRowLimit - 4);
            // A row must hold the address of the piece after it, so that piece has to be placed
            // first. Of pieces A, B, C, C is written with pointer 0, B with C's address, then A
            // with B's; A's address ends up in the header.
            quint32 next = 0;
            for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
                QByteArray row;
                add32(row, next);
                next = place(row + pieces[i]);
            }
            add32(b, data.size());
            add32(b, next);
        }
        add32(b, 0);
        return b;
    }
};

QByteArray varBytes(const Format &f, Type type, const QVariant &v, LongValues *longValues)
{
    if (type == Text)
        return f.jet3 ? codePageText(v.toString()) : jetText(v.toString());
    if (type == Binary)
        return v.toByteArray();
    // Memo and OLE: inline long values (mdbtools reads them at any size).
    const QByteArray data = type == Memo ? (f.jet3 ? codePageText(v.toString()) : jetText(v.toString())) : v.toByteArray();
    // The size is that of the encoded bytes: in Jet 4, 62 Latin letters plus FF FE make 64 and
    // stay in the row, while 63 go to a page of their own. Without longValues everything stays
    // inline.
    if (longValues && data.size() > 64)
        return longValues->header(data);
    QByteArray b;
    // The bit 0x80000000 marks data that follows its 12-byte header directly.
    add32(b, qint64(data.size()) | qint64(0x80000000));
    add32(b, 0);
    add32(b, 0);
    return b + data;
}

// Encodes one row as column count, fixed area, variable data, trailer and presence mask. For Jet
// 4, Long 7 and Text "ab" give 02 00, 07 00 00 00, FF FE 61 62, then the trailer 10, 6, 1 as
// 16-bit numbers, and the mask 03: 17 bytes in all. The layout must come from the same table.
QByteArray rowBytes(const Format &f, const Table &t, const Layout &l, const QVariantList &cells,
                    LongValues *longValues = nullptr)
{
    const int count = int(t.columns.size());
    const int countSize = f.jet3 ? 1 : 2;
    QByteArray row;
    if (f.jet3)
        row.append(char(count));
    else
        add16(row, count);
    QByteArray fixed(l.fixedSize, '\0');
    QByteArray mask((count + 7) / 8, '\0');
    QList<int> varStart(l.varCount + 1, 0);
    QByteArray vars;
    const int varBase = countSize + l.fixedSize;
    for (int c = 0; c < count; ++c) {
        // A row with fewer cells than columns yields invalid values here, which count as NULL.
        const QVariant v = cells.value(c);
        // A set bit means the value is present. A NULL fixed column still fills its room with
        // zeros, so this bit alone tells it from a stored 0.
        if (v.isValid())
            mask[c / 8] = char(quint8(mask[c / 8]) | (1 << (c % 8)));
        if (isFixed(t.columns[c].type)) {
            if (v.isValid()) {
                const QByteArray b = fixedBytes(t.columns[c].type, v);
                fixed.replace(l.fixedOffset[c], int(b.size()), b);
            }
        }
    }
    // Variable columns in var-index order, back to back.
    for (int i = 0; i < l.varCount; ++i) {
        for (int c = 0; c < count; ++c) {
            if (isFixed(t.columns[c].type) || l.varIndex[c] != i)
                continue;
            // Offsets count from the start of the row, column count included. A NULL adds no
            // bytes, so its start equals that of the next column.
            varStart[i] = varBase + int(vars.size());
            if (cells.value(c).isValid())
                vars += varBytes(f, t.columns[c].type, cells.value(c), longValues);
        }
    }
    varStart[l.varCount] = varBase + int(vars.size());
    row += fixed + vars;
    if (l.varCount > 0) {
        // eod, the var offsets from the last to the first, their count (Jet 3: low bytes only).
        QList<int> trailer{varStart[l.varCount]};
        for (int i = l.varCount - 1; i >= 0; --i)
            trailer << varStart[i];
        trailer << l.varCount;
        for (int v : trailer) {
            // One byte is enough: in a row of at most 256 bytes the trailer and mask take at least
            // 4, so no offset passes 252. A longer row is refused below, before its cut offsets
            // can be used.
            if (f.jet3)
                row.append(char(v & 0xFF));
            else
                add16(row, v);
        }
    }
    row += mask;
    if (row.size() > f.maxRow)
        throw std::runtime_error("a Jet row longer than this writer writes");
    return row;
}

// Fills a page from both ends: offsets grow up from the header while rows are packed down from the
// page's end. A single 17-byte row on a Jet 4 page starts at 4079 and leaves 4096 - 14 - 19 = 4063
// bytes free. The caller must pass rows that fit together.
QByteArray dataPage(const Format &f, int owner, const QList<QByteArray> &rows)
{
    QByteArray p(f.page, '\0');
    p[0] = 1;
    p[1] = 1;
    put32(p, 4, owner);
    put16(p, f.rowCountAt, int(rows.size()));
    int end = f.page, used = f.dataHeader;
    for (int i = 0; i < rows.size(); ++i) {
        const int start = end - int(rows[i].size());
        p.replace(start, int(rows[i].size()), rows[i]);
        put16(p, f.dataHeader + 2 * i, start);
        end = start;
        used += int(rows[i].size()) + 2;
    }
    put16(p, 2, f.page - used);
    return p;
}

QByteArray longValuePage(const Format &f, const QList<QByteArray> &rows)
{
    QByteArray p = dataPage(f, 0, rows);
    // The mark takes the place of the owning table's page number, since these pages can serve
    // several tables.
    std::memcpy(p.data() + 4, "LVAL", 4);
    return p;
}

// One bit for each page, from page 0 on, behind 5 leading zero bytes. The 64 bytes left cover 512
// pages, which is why writeJet refuses more. Page 10 sets bit 2 of byte 6.
QByteArray usageMap(const QList<int> &pages)
{
    QByteArray m(69, '\0');
    for (int page : pages)
        m[5 + page / 8] = char(quint8(m[5 + page / 8]) | (1 << (page % 8)));
    return m;
}

// Writes a table's definition: header, one entry for each column, the names, then the map pointers
// of long-value columns. usedMap and freeMap are pgRow pointers to rows of the usage map page. The
// Layout must match the one its rows were encoded with, since readers find values through it.
QByteArray tdefPage(const Format &f, const Table &t, const Layout &l, int type, quint32 usedMap, quint32 freeMap,
                    int rowCount)
{
    // Header fields at their Jet 4 places, or Jet 3's.
    const int at = f.jet3 ? -20 : 0; // Jet 3 drops Jet 4's bytes 12 to 15 and 24 to 39
    QByteArray d(f.jet3 ? 43 : 63, '\0');
    d[0] = 2;
    d[1] = 1;
    if (f.jet3) {
        d[2] = 'V';
        d[3] = 'C';
        put32(d, 12, rowCount);
        put32(d, 16, rowCount);
    } else {
        put32(d, 12, Unknown1625);
        put32(d, 16, rowCount);
        put32(d, 20, rowCount);
        d[24] = 1;
    }
    d[40 + at] = char(type);
    put16(d, 41 + at, int(t.columns.size()));
    put16(d, 43 + at, l.varCount);
    put16(d, 45 + at, int(t.columns.size()));
    put32(d, 55 + at, usedMap);
    put32(d, 59 + at, freeMap);
    for (int c = 0; c < t.columns.size(); ++c) {
        const Column &col = t.columns[c];
        const bool text = col.type == Text || col.type == Memo;
        // The length is in bytes, so 255 characters of Text become 510 in Jet 4 and 255 in Jet 3.
        // Memo, Ole and Binary get 0.
        const int length = col.type == Text ? (f.jet3 ? 1 : 2) * col.characters : isFixed(col.type) ? fixedLength(col.type) : 0;
        const char flags = char((isFixed(col.type) ? 0x01 : 0) | 0x02 | (col.autonumber ? 0x04 : 0));
        if (f.jet3) {
            QByteArray e(18, '\0');
            e[0] = char(col.type);
            put16(e, 1, c);
            put16(e, 3, l.varIndex[c]);
            put16(e, 5, c);
            put16(e, 7, 1);
            if (text) {
                put16(e, 9, 0x0409);
                put16(e, 11, 1252);
            }
            e[13] = flags;
            put16(e, 14, l.fixedOffset[c]);
            put16(e, 16, length);
            d += e;
        } else {
            QByteArray e(25, '\0');
            e[0] = char(col.type);
            put32(e, 1, Unknown1625);
            put16(e, 5, c);
            put16(e, 7, l.varIndex[c]);
            put16(e, 9, c);
            if (text) {
                put16(e, 11, 0x0409);
                e[16] = 1;
            }
            e[15] = flags;
            put16(e, 21, l.fixedOffset[c]);
            put16(e, 23, length);
            d += e;
        }
    }
    // Names follow after all entries, in the same column order, each led by its length in bytes:
    // "Id" has length 4 in Jet 4 and 2 in Jet 3.
    for (const Column &col : t.columns) {
        if (f.jet3) {
            const QByteArray name = codePageText(col.name);
            d.append(char(name.size()));
            d += name;
        } else {
            const QByteArray name = ucs2(col.name);
            add16(d, int(name.size()));
            d += name;
        }
    }
    for (int c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].type == Memo || t.columns[c].type == Ole) {
            // Each long-value column is listed by number with two map pointers; FF FF closes the
            // list, also when it is empty.
            add16(d, c);
            add32(d, freeMap);
            add32(d, freeMap);
        }
    d += QByteArray("\xFF\xFF", 2);
    if (d.size() > f.page)
        throw std::runtime_error("a Jet table definition over one page");
    // In Jet 3 these two bytes already hold "VC" and must stay.
    if (!f.jet3)
        put16(d, 2, std::max<int>(0, f.page - int(d.size()) - 8));
    // The length is taken before the padding, so it covers the definition alone.
    put32(d, 8, int(d.size()));
    d.append(f.page - d.size(), '\0');
    return d;
}

} // namespace

Days DaysOf(const QDate &date, const QTime &time)
{
    // Day 0 is 30 December 1899.
    const qint64 whole = QDate(1899, 12, 30).daysTo(date);
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    // Before day 0 the time of day still counts away from zero: 29 December 1899 at 06:00 is
    // -1.25, while 1 January 1900 at 12:00 is 2.5.
    return Days{whole >= 0 ? double(whole) + fraction : double(whole) - fraction};
}

namespace {

QByteArray writeJet(const Format &f, const QList<Table> &tables)
{
    // Pages: 0 header, 1 free-page map, 2 catalogue definition, 3 usage maps, 4 catalogue rows,
    // then each table's definition and data pages.
    const Table catalogue{QStringLiteral("MSysObjects"),
                          {{QStringLiteral("Id"), Long},
                           {QStringLiteral("ParentId"), Long},
                           {QStringLiteral("Name"), Text, 255},
                           {QStringLiteral("Type"), Integer},
                           {QStringLiteral("DateCreate"), DateTime},
                           {QStringLiteral("DateUpdate"), DateTime},
                           {QStringLiteral("Flags"), Long},
                           {QStringLiteral("LvProp"), Ole}},
                          {}};
    const Layout catalogueLayout = layoutOf(catalogue);
    // One entry for each item of tables, in the same order; an item that is no table keeps tdef 0
    // and no pages.
    struct Placed {
        int tdef = 0;
        QList<QList<QByteArray>> pages;
    };
    QList<Placed> placed;
    int next = 5;
    // Rows are laid out twice: once to count the tables' pages, then with the long values' pages
    // after them (their pointers take the same room either way).
    LongValues longValues{f, 0, {}, 0};
    for (int pass = 0; pass < 2; ++pass) {
    // Takes the end of the tables' pages as the previous pass found it, so it must come before
    // next is reset. With one table of one data page, the first pass ends at 7, and the second
    // places long values from page 7 on.
    longValues.firstPage = next;
    longValues.pages.clear();
    placed.clear();
    next = 5;
    for (const Table &t : tables) {
        Placed p;
        if (t.objectType == 1) {
            const Layout l = layoutOf(t);
            p.tdef = next++;
            QList<QByteArray> page;
            int free = f.page - f.dataHeader;
            for (const QVariantList &cells : t.rows) {
                const QByteArray row = rowBytes(f, t, l, cells, t.longValues ? &longValues : nullptr);
                // The first row is taken without a test, as maxRow ensures that it fits on an
                // empty page.
                if (!page.isEmpty() && (free < row.size() + 2 || page.size() >= 255)) {
                    p.pages << page;
                    page.clear();
                    free = f.page - f.dataHeader;
                }
                page << row;
                free -= int(row.size()) + 2;
            }
            p.pages << page; // an empty table keeps one empty data page
            next += int(p.pages.size());
        }
        placed << p;
    }
    }
    const int pageCount = next + int(longValues.pages.size());
    if (pageCount > 512)
        throw std::runtime_error("a Jet fixture over 512 pages");

    Table catalogueRows = catalogue;
    // A fixed moment, so the same tables give the same bytes on each run.
    const QVariant now = QVariant::fromValue(DaysOf(QDate(2004, 3, 1), QTime(20, 0)));
    catalogueRows.rows << QVariantList{0x0F000001, 0x0F000000, QStringLiteral("Tables"), 3, now, now, qint64(0x80000000), {}}
                       << QVariantList{2, 0x0F000001, QStringLiteral("MSysObjects"), 1, now, now, qint64(0x80000000), {}};
    // A table's Id is the page of its definition, by which readers find it. Other objects count
    // from here, far above the 512 possible page numbers.
    int queryId = 0x0F000100;
    for (int i = 0; i < tables.size(); ++i)
        catalogueRows.rows << QVariantList{tables[i].objectType == 1 ? placed[i].tdef : queryId++, 0x0F000001, tables[i].name,
                                           tables[i].objectType, now, now,
                                           tables[i].name.startsWith(QLatin1String("MSys")) ? qint64(0x80000002) : 0, {}};

    // Rows 0 and 1 of page 3 are the catalogue's used and free maps, both naming its one data
    // page. Each table adds two more, so the first table has rows 2 and 3.
    QList<QByteArray> maps{usageMap({4}), usageMap({4})};
    QByteArray file;
    // Page 0.
    QByteArray header(f.page, '\0');
    header[1] = 1;
    std::memcpy(header.data() + 4, "Standard Jet DB", 15);
    put32(header, 20, f.jet3 ? 0 : 1);
    put16(header, 0x3C, 1252);
    put16(header, f.jet3 ? 0x3A : 0x6E, 0x0409);
    // The mask goes on after the fields are set, as the code page and the sort order lie inside
    // the masked range; the version at byte 20 lies before it.
    for (int i = 0; i < (f.jet3 ? 126 : 128); ++i)
        header[24 + i] = char(quint8(header[24 + i]) ^ HeaderMask[i]);
    file += header;
    // Page 1: pages from the end of the file on are free.
    QList<int> beyond;
    for (int p = pageCount; p < 512; ++p)
        beyond << p;
    file += dataPage(f, 1, {usageMap(beyond), usageMap({})});

    QList<QByteArray> tablePages;
    for (int i = 0; i < tables.size(); ++i) {
        if (tables[i].objectType != 1)
            continue;
        const Placed &p = placed[i];
        QList<int> used;
        // Data pages follow their definition without a gap, which is how they were numbered above.
        for (int k = 0; k < p.pages.size(); ++k)
            used << p.tdef + 1 + k;
        const int usedRow = int(maps.size());
        // The second map names just the last data page, the one rows were still being added to. It
        // exists even for an empty table, so last() is valid.
        maps << usageMap(used) << usageMap({used.last()});
        tablePages << tdefPage(f, tables[i], layoutOf(tables[i]), 0x4E, pgRow(3, usedRow), pgRow(3, usedRow + 1),
                               int(tables[i].rows.size()));
        for (const QList<QByteArray> &rows : p.pages)
            tablePages << dataPage(f, p.tdef, rows);
    }
    // Pages 2, 3 and 4 can be written only now, since the maps were gathered while the tables'
    // pages were built. The catalogue's rows must all fit on page 4.
    file += tdefPage(f, catalogue, catalogueLayout, 0x53, pgRow(3, 0), pgRow(3, 1), int(catalogueRows.rows.size()));
    file += dataPage(f, 0, maps);
    QList<QByteArray> catalogueData;
    for (const QVariantList &cells : catalogueRows.rows)
        catalogueData << rowBytes(f, catalogueRows, catalogueLayout, cells);
    file += dataPage(f, 2, catalogueData);
    // tablePages has the order in which next was counted up, so each page lands on its number.
    for (const QByteArray &page : tablePages)
        file += page;
    // These come last, starting at the firstPage of the second pass, where the pointers in the
    // rows expect them.
    for (const QList<QByteArray> &rows : longValues.pages)
        file += longValuePage(f, rows);
    return file;
}

} // namespace

QByteArray WriteJet4(const QList<Table> &tables) { return writeJet(Jet4Format, tables); }
QByteArray WriteJet3(const QList<Table> &tables) { return writeJet(Jet3Format, tables); }

} // namespace Jet
