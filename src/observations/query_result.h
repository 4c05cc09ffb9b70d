#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The rows of one result, kept whole as a client-side cursor keeps them: typed cells in fixed
// blocks, so that growing never moves what is stored, and the memory is kept for the next
// result. Texts are the driver's own strings, shared rather than copied, or UTF-8 bytes kept in
// one growing buffer and made a string only when read.
class QueryResult {
public:
    enum class Kind : quint8 { Null, Integer, Float, Text, Utf8Text };
    struct Cell {
        union {
            qint64 integer;
            double real;
            quint64 textAt; // index into the texts, or offset of a UTF-8 text's length and bytes
        };
        Kind kind;
    };

    void clear();
    void setColumns(int columns) { m_columns = columns; }
    void appendNull();
    void appendInteger(qint64 value);
    void appendFloat(double value);
    void appendText(const QString &text);
    // Valid UTF-8 only.
    void appendUtf8Text(const char *bytes, qsizetype size);
    void endRow() { ++m_rows; }

    int columns() const { return m_columns; }
    qsizetype rows() const { return m_rows; }
    // Characters of all texts held: what a listing of the result needs beyond its fixed fields.
    qsizetype textLength() const { return m_textLength; }
    const Cell &cell(qsizetype row, int column) const
    {
        const qsizetype index = row * m_columns + column;
        return m_blocks[size_t(index / BlockCells)][size_t(index % BlockCells)];
    }
    // The text of a Text or Utf8Text cell.
    QString text(const Cell &cell) const;

private:
    static constexpr qsizetype BlockCells = 1 << 14;

    Cell &nextCell();

    int m_columns = 0;
    qsizetype m_rows = 0;
    qsizetype m_cells = 0;
    qsizetype m_textLength = 0;
    std::vector<std::unique_ptr<Cell[]>> m_blocks;
    std::vector<QString> m_texts;
    std::vector<char> m_utf8;
};

// Fills a result row by row and hands it over in chunks of at most chunkRows rows: the buffer is
// what the taker receives each time, then starts afresh.
class ResultChunker {
public:
    ResultChunker(QueryResult &buffer, int columns, qsizetype chunkRows,
                  const std::function<void(QueryResult &&chunk)> &take);
    // The row being read: its cells are appended here.
    QueryResult &row() { return m_chunk; }
    void endRow();
    // Hands over the rows left; an empty result is handed over too, for its columns.
    void finish();

private:
    QueryResult &m_chunk;
    int m_columns;
    qsizetype m_chunkRows;
    const std::function<void(QueryResult &&chunk)> &m_take;
    bool m_taken = false;
};

struct DateTimeValue;
struct RegionalSettings;

// One row of a result, read by column position with the conversions of a client-side cursor:
// NULL reads as 0, 0.0, 30 December 1899 or "". A position past the last column raises
// "List index out of bounds (%d)"; a value that is no 32-bit integer read as one raises
// "'%s' is not a valid integer value".
class ResultRow {
public:
    ResultRow(const QueryResult &result, qsizetype row) : m_result(&result), m_row(row) {}

    qint32 readInteger(int position) const;
    double readFloat(int position) const;
    DateTimeValue readDateTime(int position) const;
    // A number read as text takes its platform text form (floating-point text for floats).
    QString readText(int position, const RegionalSettings &settings) const;
    // Position 0 when it holds an integer: the row's key in the observation table.
    std::optional<qint64> readKey() const;

private:
    const QueryResult::Cell &cellAt(int position) const;

    const QueryResult *m_result;
    qsizetype m_row;
};
