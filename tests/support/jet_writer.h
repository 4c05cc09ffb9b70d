#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// A small writer of Jet 4 (Access 2000) and Jet 3 (Access 97) database files, enough for mdbtools to read: a catalogue
// (MSysObjects) and tables without indexes. Test fixtures only.
namespace Jet {

enum Type : quint8 {
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
};

struct Column {
    QString name;
    Type type;
    int characters = 0; // Text: the character limit
    bool autonumber = false;
};

// A value of a date-time column: days since 1899-12-30, stored as Jet stores it (before that day
// the whole part is negative and the time of day is subtracted).
struct Days {
    double value;
};

// Cells: an invalid QVariant is NULL; integers, doubles, texts, or Days as a QVariant.
struct Table {
    QString name;
    QList<Column> columns;
    QList<QVariantList> rows;
    int objectType = 1; // 1 table, 5 query (a catalogue entry without a definition)
    // Memos over 64 bytes on long-value (LVAL) pages after the tables' pages, as Access keeps
    // them: one row each up to LongValueRowLimit bytes, a chain of rows beyond; else inline.
    bool longValues = false;
};
constexpr int LongValueRowLimit = 1800;

// The Jet day number of a date and time.
Days DaysOf(const QDate &date, const QTime &time);

// The whole file. Texts are written in Jet 4's compressed form where it can hold them.
QByteArray WriteJet4(const QList<Table> &tables);
// A Jet 3 (Access 97) file: texts in code page 1252 (Latin-1 only here), rows of at most 256 bytes.
QByteArray WriteJet3(const QList<Table> &tables);

} // namespace Jet

Q_DECLARE_METATYPE(Jet::Days)
