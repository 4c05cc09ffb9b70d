#include "support/jet_writer.h"

#include <QDate>
#include <QTime>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Jet {

namespace {

constexpr int Page = 4096;
constexpr int Unknown1625 = 1625;

// RC4 keystream of the fixed header key C7 DA 39 6B over the 128 header bytes from offset 24.
const quint8 HeaderMask[128] = {
    0xb5, 0x6f, 0x03, 0x62, 0x61, 0x08, 0xc2, 0x55, 0xeb, 0xa9, 0x67, 0x72, 0x43, 0x3f, 0x00, 0x9c, 0x7a, 0x9f, 0x90,
    0xff, 0x80, 0x9a, 0x31, 0xc5, 0x79, 0xba, 0xed, 0x30, 0xbc, 0xdf, 0xcc, 0x9d, 0x63, 0xd9, 0xe4, 0xc3, 0x7b, 0x42,
    0xfb, 0x8a, 0xbc, 0x4e, 0x86, 0xfb, 0xec, 0x37, 0x5d, 0x44, 0x9c, 0xfa, 0xc6, 0x5e, 0x28, 0xe6, 0x13, 0xb6, 0x8a,
    0x60, 0x54, 0x94, 0x7b, 0x36, 0xf5, 0x72, 0xdf, 0xb1, 0x77, 0xf4, 0x13, 0x43, 0xcf, 0xaf, 0xb1, 0x33, 0x34, 0x61,
    0x79, 0x5b, 0x92, 0xb5, 0x7c, 0x2a, 0x05, 0xf1, 0x7c, 0x99, 0x01, 0x1b, 0x98, 0xfd, 0x12, 0x4f, 0x4a, 0x94, 0x6c,
    0x3e, 0x60, 0x26, 0x5f, 0x95, 0xf8, 0xd0, 0x89, 0x24, 0x85, 0x67, 0xc6, 0x1f, 0x27, 0x44, 0xd2, 0xee, 0xcf, 0x65,
    0xed, 0xff, 0x07, 0xc7, 0x46, 0xa1, 0x78, 0x16, 0x0c, 0xed, 0xe9, 0x2d, 0x62, 0xd4};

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
QByteArray jetText(const QString &text)
{
    for (QChar c : text)
        if ((c.unicode() & 0xFF) == 0)
            return ucs2(text);
    QByteArray b("\xFF\xFE", 2);
    bool oneByte = true;
    for (QChar c : text) {
        const bool narrow = c.unicode() < 0x100;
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

QByteArray varBytes(Type type, const QVariant &v)
{
    if (type == Text)
        return jetText(v.toString());
    if (type == Binary)
        return v.toByteArray();
    // Memo and OLE: inline long values (mdbtools reads them at any size).
    const QByteArray data = type == Memo ? jetText(v.toString()) : v.toByteArray();
    QByteArray b;
    add32(b, qint64(data.size()) | qint64(0x80000000));
    add32(b, 0);
    add32(b, 0);
    return b + data;
}

QByteArray rowBytes(const Table &t, const Layout &l, const QVariantList &cells)
{
    const int count = int(t.columns.size());
    QByteArray row;
    add16(row, count);
    QByteArray fixed(l.fixedSize, '\0');
    QByteArray mask((count + 7) / 8, '\0');
    QList<int> varStart(l.varCount + 1, 0);
    QByteArray vars;
    const int varBase = 2 + l.fixedSize;
    for (int c = 0; c < count; ++c) {
        const QVariant v = cells.value(c);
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
            varStart[i] = varBase + int(vars.size());
            if (cells.value(c).isValid())
                vars += varBytes(t.columns[c].type, cells.value(c));
        }
    }
    varStart[l.varCount] = varBase + int(vars.size());
    row += fixed + vars;
    if (l.varCount > 0) {
        add16(row, varStart[l.varCount]); // eod
        for (int i = l.varCount - 1; i >= 0; --i)
            add16(row, varStart[i]);
        add16(row, l.varCount);
    }
    row += mask;
    if (row.size() > 4060)
        throw std::runtime_error("a Jet row over 4060 bytes");
    return row;
}

QByteArray dataPage(int owner, const QList<QByteArray> &rows)
{
    QByteArray p(Page, '\0');
    p[0] = 1;
    p[1] = 1;
    put32(p, 4, owner);
    put16(p, 12, int(rows.size()));
    int end = Page, used = 14;
    for (int i = 0; i < rows.size(); ++i) {
        const int start = end - int(rows[i].size());
        p.replace(start, int(rows[i].size()), rows[i]);
        put16(p, 14 + 2 * i, start);
        end = start;
        used += int(rows[i].size()) + 2;
    }
    put16(p, 2, Page - used);
    return p;
}

QByteArray usageMap(const QList<int> &pages)
{
    QByteArray m(69, '\0');
    for (int page : pages)
        m[5 + page / 8] = char(quint8(m[5 + page / 8]) | (1 << (page % 8)));
    return m;
}

QByteArray tdefPage(const Table &t, const Layout &l, int type, quint32 usedMap, quint32 freeMap, int rowCount)
{
    QByteArray d(63, '\0');
    d[0] = 2;
    d[1] = 1;
    put32(d, 12, Unknown1625);
    put32(d, 16, rowCount);
    put32(d, 20, rowCount);
    d[24] = 1;
    d[40] = char(type);
    put16(d, 41, int(t.columns.size()));
    put16(d, 43, l.varCount);
    put16(d, 45, int(t.columns.size()));
    put32(d, 55, usedMap);
    put32(d, 59, freeMap);
    for (int c = 0; c < t.columns.size(); ++c) {
        const Column &col = t.columns[c];
        QByteArray e(25, '\0');
        e[0] = char(col.type);
        put32(e, 1, Unknown1625);
        put16(e, 5, c);
        put16(e, 7, l.varIndex[c]);
        put16(e, 9, c);
        if (col.type == Text || col.type == Memo) {
            put16(e, 11, 0x0409);
            e[16] = 1;
        }
        e[15] = char((isFixed(col.type) ? 0x01 : 0) | 0x02 | (col.autonumber ? 0x04 : 0));
        put16(e, 21, l.fixedOffset[c]);
        put16(e, 23, col.type == Text ? 2 * col.characters : isFixed(col.type) ? fixedLength(col.type) : 0);
        d += e;
    }
    for (const Column &col : t.columns) {
        const QByteArray name = ucs2(col.name);
        add16(d, int(name.size()));
        d += name;
    }
    for (int c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].type == Memo || t.columns[c].type == Ole) {
            add16(d, c);
            add32(d, freeMap);
            add32(d, freeMap);
        }
    d += QByteArray("\xFF\xFF", 2);
    if (d.size() > Page)
        throw std::runtime_error("a Jet table definition over one page");
    put16(d, 2, std::max<int>(0, Page - int(d.size()) - 8));
    put32(d, 8, int(d.size()));
    d.append(Page - d.size(), '\0');
    return d;
}

} // namespace

Days DaysOf(const QDate &date, const QTime &time)
{
    const qint64 whole = QDate(1899, 12, 30).daysTo(date);
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    return Days{whole >= 0 ? double(whole) + fraction : double(whole) - fraction};
}

QByteArray WriteJet4(const QList<Table> &tables)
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
    struct Placed {
        int tdef = 0;
        QList<QList<QByteArray>> pages;
    };
    QList<Placed> placed;
    int next = 5;
    for (const Table &t : tables) {
        Placed p;
        if (t.objectType == 1) {
            const Layout l = layoutOf(t);
            p.tdef = next++;
            QList<QByteArray> page;
            int free = Page - 14;
            for (const QVariantList &cells : t.rows) {
                const QByteArray row = rowBytes(t, l, cells);
                if (!page.isEmpty() && (free < row.size() + 2 || page.size() >= 255)) {
                    p.pages << page;
                    page.clear();
                    free = Page - 14;
                }
                page << row;
                free -= int(row.size()) + 2;
            }
            p.pages << page; // an empty table keeps one empty data page
            next += int(p.pages.size());
        }
        placed << p;
    }
    const int pageCount = next;
    if (pageCount > 512)
        throw std::runtime_error("a Jet fixture over 512 pages");

    Table catalogueRows = catalogue;
    const QVariant now = QVariant::fromValue(DaysOf(QDate(2004, 3, 1), QTime(20, 0)));
    catalogueRows.rows << QVariantList{0x0F000001, 0x0F000000, QStringLiteral("Tables"), 3, now, now, qint64(0x80000000), {}}
                       << QVariantList{2, 0x0F000001, QStringLiteral("MSysObjects"), 1, now, now, qint64(0x80000000), {}};
    int queryId = 0x0F000100;
    for (int i = 0; i < tables.size(); ++i)
        catalogueRows.rows << QVariantList{tables[i].objectType == 1 ? placed[i].tdef : queryId++, 0x0F000001, tables[i].name,
                                           tables[i].objectType, now, now,
                                           tables[i].name.startsWith(QLatin1String("MSys")) ? qint64(0x80000002) : 0, {}};

    QList<QByteArray> maps{usageMap({4}), usageMap({4})};
    QByteArray file;
    // Page 0.
    QByteArray header(Page, '\0');
    header[1] = 1;
    std::memcpy(header.data() + 4, "Standard Jet DB", 15);
    put32(header, 20, 1);
    put16(header, 0x3C, 1252);
    put16(header, 0x6E, 0x0409);
    for (int i = 0; i < 128; ++i)
        header[24 + i] = char(quint8(header[24 + i]) ^ HeaderMask[i]);
    file += header;
    // Page 1: pages from the end of the file on are free.
    QList<int> beyond;
    for (int p = pageCount; p < 512; ++p)
        beyond << p;
    file += dataPage(1, {usageMap(beyond), usageMap({})});

    QList<QByteArray> tablePages;
    for (int i = 0; i < tables.size(); ++i) {
        if (tables[i].objectType != 1)
            continue;
        const Placed &p = placed[i];
        QList<int> used;
        for (int k = 0; k < p.pages.size(); ++k)
            used << p.tdef + 1 + k;
        const int usedRow = int(maps.size());
        maps << usageMap(used) << usageMap({used.last()});
        tablePages << tdefPage(tables[i], layoutOf(tables[i]), 0x4E, pgRow(3, usedRow), pgRow(3, usedRow + 1),
                               int(tables[i].rows.size()));
        for (const QList<QByteArray> &rows : p.pages)
            tablePages << dataPage(p.tdef, rows);
    }
    file += tdefPage(catalogue, catalogueLayout, 0x53, pgRow(3, 0), pgRow(3, 1), int(catalogueRows.rows.size()));
    file += dataPage(0, maps);
    QList<QByteArray> catalogueData;
    for (const QVariantList &cells : catalogueRows.rows)
        catalogueData << rowBytes(catalogueRows, catalogueLayout, cells);
    file += dataPage(2, catalogueData);
    for (const QByteArray &page : tablePages)
        file += page;
    return file;
}

} // namespace Jet
