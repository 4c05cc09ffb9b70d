#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// The rows of one result, kept whole as a client-side cursor keeps them: typed cells in fixed
// blocks, so that growing never moves what is stored, and the memory is kept for the next
// result. Texts are the driver's own strings, shared rather than copied.
class QueryResult {
public:
    enum class Kind : quint8 { Null, Integer, Float, Text };
    struct Cell {
        union {
            qint64 integer;
            double real;
            quint64 textAt; // index into the texts
        };
        Kind kind;
    };

    void clear();
    void setColumns(int columns) { m_columns = columns; }
    void appendNull();
    void appendInteger(qint64 value);
    void appendFloat(double value);
    void appendText(const QString &text);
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
    const QString &text(const Cell &cell) const { return m_texts[size_t(cell.textAt)]; }

private:
    static constexpr qsizetype BlockCells = 1 << 14;

    Cell &nextCell();

    int m_columns = 0;
    qsizetype m_rows = 0;
    qsizetype m_cells = 0;
    qsizetype m_textLength = 0;
    std::vector<std::unique_ptr<Cell[]>> m_blocks;
    std::vector<QString> m_texts;
};
