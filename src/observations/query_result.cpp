#include "observations/query_result.h"

#include <cstring>

void QueryResult::clear()
{
    m_textLength = 0;
    m_columns = 0;
    m_rows = 0;
    m_cells = 0;
    m_chunk = 0;
    m_chunkUsed = 0;
}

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
    c.textLength = 0;
    c.kind = Kind::Null;
}

void QueryResult::appendInteger(qint64 value)
{
    Cell &c = nextCell();
    c.integer = value;
    c.textLength = 0;
    c.kind = Kind::Integer;
}

void QueryResult::appendFloat(double value)
{
    Cell &c = nextCell();
    c.real = value;
    c.textLength = 0;
    c.kind = Kind::Float;
}

void QueryResult::appendText(QStringView text)
{
    const qsizetype length = text.size();
    // Move on to a chunk with room; a text longer than a chunk gets one of its own size.
    while (m_chunk < m_chunks.size() && m_chunkUsed + length > m_chunkCapacity[m_chunk]) {
        ++m_chunk;
        m_chunkUsed = 0;
    }
    if (m_chunk == m_chunks.size()) {
        const qsizetype capacity = qMax(ChunkChars, length);
        m_chunks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(capacity)));
        m_chunkCapacity.push_back(capacity);
        m_chunkUsed = 0;
    }
    if (length > 0)
        std::memcpy(m_chunks[m_chunk].get() + m_chunkUsed, text.utf16(), size_t(length) * sizeof(char16_t));
    Cell &c = nextCell();
    c.textAt = (quint64(m_chunk) << 32) | quint64(m_chunkUsed);
    c.textLength = quint32(length);
    c.kind = Kind::Text;
    m_chunkUsed += length;
    m_textLength += length;
}

QStringView QueryResult::text(const Cell &cell) const
{
    const size_t chunk = size_t(cell.textAt >> 32);
    const qsizetype offset = qsizetype(cell.textAt & 0xFFFFFFFFu);
    return QStringView(m_chunks[chunk].get() + offset, qsizetype(cell.textLength));
}
