/*
 * Stores query results as typed cells, passes them on in chunks and converts them when read. Each
 * append call claims the next cell in row order and puts any text in a side store that the cell
 * points into. ResultChunker fills a buffer this way and gives it to a callback whenever enough
 * rows have ended. ResultRow then looks a cell up by position and converts it according to its
 * kind. The column count must be set before cells are looked up, because a cell's index is
 * computed from it.
 */
#include "observations/query_result.h"

#include "common/errors.h"
#include "regional/text_forms.h"

#include <cstring>
#include <limits>

// The cell blocks are deliberately left allocated: with m_cells back at 0, nextCell() walks
// through them again and allocates only once they run out.
void QueryResult::clear()
{
    m_textLength = 0;
    m_columns = 0;
    m_rows = 0;
    m_cells = 0;
    m_texts.clear();
    m_utf8.clear();
}

// Blocks hold 16384 cells, so cell 16384 is entry 0 of block 1, and that block is allocated when
// the cell is first asked for. A reused block still holds the previous result's cells, so the
// caller must set both the value and the kind.
QueryResult::Cell &QueryResult::nextCell()
{
    const size_t block = size_t(m_cells / BlockCells);
    if (block == m_blocks.size())
        m_blocks.push_back(std::make_unique<Cell[]>(size_t(BlockCells)));
    return m_blocks[block][size_t(m_cells++ % BlockCells)];
}

void QueryResult::appendNull()
{
    Cell &c = nextCell();
    c.integer = 0;
    c.kind = Kind::Null;
}

void QueryResult::appendInteger(qint64 value)
{
    Cell &c = nextCell();
    c.integer = value;
    c.kind = Kind::Integer;
}

void QueryResult::appendFloat(double value)
{
    Cell &c = nextCell();
    c.real = value;
    c.kind = Kind::Float;
}

void QueryResult::appendText(const QString &text)
{
    Cell &c = nextCell();
    // The index is taken before the push, when the size is still the position the new text will
    // get.
    c.textAt = quint64(m_texts.size());
    c.kind = Kind::Text;
    m_texts.push_back(text);
    m_textLength += text.size();
}

// Each text is stored as an 8-byte length followed by its bytes, and the cell keeps the offset of
// the length. A first text "abc" takes bytes 0 to 10, so the next one starts at offset 11. The
// size is stored because the bytes carry no terminator.
void QueryResult::appendUtf8Text(const char *bytes, qsizetype size)
{
    Cell &c = nextCell();
    c.textAt = quint64(m_utf8.size());
    c.kind = Kind::Utf8Text;
    const qint64 length = size;
    const char *lengthBytes = reinterpret_cast<const char *>(&length);
    m_utf8.insert(m_utf8.end(), lengthBytes, lengthBytes + sizeof length);
    m_utf8.insert(m_utf8.end(), bytes, bytes + size);
    m_textLength += size;
}

QString QueryResult::text(const Cell &cell) const
{
    if (cell.kind == Kind::Text)
        return m_texts[size_t(cell.textAt)];
    qint64 length = 0;
    // Copied with memcpy because texts of any length precede it, so the length may sit at an
    // address not aligned for a qint64.
    std::memcpy(&length, m_utf8.data() + cell.textAt, sizeof length);
    return QString::fromUtf8(m_utf8.data() + cell.textAt + sizeof length, length);
}

// The buffer and the callback are both held by reference, so they must outlive the chunker.
// Whatever the buffer held before is discarded.
ResultChunker::ResultChunker(QueryResult &buffer, int columns, qsizetype chunkRows,
                             const std::function<void(QueryResult &&chunk)> &take)
    : m_chunk(buffer), m_columns(columns), m_chunkRows(chunkRows), m_take(take)
{
    m_chunk.clear();
    m_chunk.setColumns(columns);
}

void ResultChunker::endRow()
{
    m_chunk.endRow();
    if (m_chunk.rows() < m_chunkRows)
        return;
    m_take(std::move(m_chunk));
    m_taken = true;
    // Moving from the result leaves its plain counters as they were, so without a fresh object the
    // next row would be counted on top of the old chunk. The column count has to be set again for
    // the same reason.
    m_chunk = QueryResult();
    m_chunk.setColumns(m_columns);
}

void ResultChunker::finish()
{
    // With chunks of 2 rows, 5 rows go out as 2, 2 and, here, 1; 4 rows go out as 2 and 2 with
    // nothing left to send. Only when no chunk was ever taken is an empty one handed over.
    if (m_chunk.rows() > 0 || !m_taken)
        m_take(std::move(m_chunk));
}

namespace {
VellumError NotAnInteger(const QString &text)
{
    return VellumError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
} // namespace

// Only the column position is checked; the row number must already be below rows().
const QueryResult::Cell &ResultRow::cellAt(int position) const
{
    if (position < 0 || position >= m_result->columns())
        throw VellumError(QStringLiteral("List index out of bounds (%1)").arg(position));
    return m_result->cell(m_row, position);
}

qint32 ResultRow::readInteger(int position) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Integer:
        if (c.integer < std::numeric_limits<qint32>::min() || c.integer > std::numeric_limits<qint32>::max())
            throw NotAnInteger(QString::number(c.integer));
        return qint32(c.integer);
    case QueryResult::Kind::Float:
        // Only a value that truncates into 32 bits converts; 1e300 or an infinity would be
        // undefined behaviour.
        if (!(c.real > -2147483649.0 && c.real < 2147483648.0))
            throw NotAnInteger(FloatToStr(c.real, RegionalSettings()));
        return qint32(c.real);
    case QueryResult::Kind::Text:
    case QueryResult::Kind::Utf8Text: {
        const QString text = m_result->text(c);
        if (const std::optional<qint32> value = ParseIntegerText(Trim(text)))
            return *value;
        throw NotAnInteger(text);
    }
    case QueryResult::Kind::Null: break;
    }
    return 0;
}

double ResultRow::readFloat(int position) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Integer: return double(c.integer);
    case QueryResult::Kind::Float: return c.real;
    case QueryResult::Kind::Text:
    case QueryResult::Kind::Utf8Text: return m_result->text(c).trimmed().toDouble();
    case QueryResult::Kind::Null: break;
    }
    return 0.0;
}

DateTimeValue ResultRow::readDateTime(int position) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Null: return {};
    case QueryResult::Kind::Integer: return DateTimeValue::fromDays(double(c.integer));
    case QueryResult::Kind::Float: return DateTimeValue::fromDays(c.real);
    case QueryResult::Kind::Text:
    case QueryResult::Kind::Utf8Text: break;
    }
    const QString text = m_result->text(c);
    // ISO text is tried first and a plain number, taken as a count of days, second; text that is
    // neither throws.
    if (const auto parsed = DateTimeValue::fromIsoText(QStringView(text)))
        return *parsed;
    bool ok = false;
    const double days = text.trimmed().toDouble(&ok);
    if (ok)
        return DateTimeValue::fromDays(days);
    throw VellumError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

QString ResultRow::readText(int position, const RegionalSettings &settings) const
{
    const QueryResult::Cell &c = cellAt(position);
    switch (c.kind) {
    case QueryResult::Kind::Null: return QString();
    case QueryResult::Kind::Integer: return QString::number(c.integer);
    case QueryResult::Kind::Float: return FloatToStr(c.real, settings);
    case QueryResult::Kind::Text:
    case QueryResult::Kind::Utf8Text: break;
    }
    return m_result->text(c);
}

// Any kind other than Integer gives no key, numeric text included. A result without columns throws
// from cellAt instead.
std::optional<qint64> ResultRow::readKey() const
{
    const QueryResult::Cell &c = cellAt(0);
    if (c.kind == QueryResult::Kind::Integer)
        return c.integer;
    return std::nullopt;
}
