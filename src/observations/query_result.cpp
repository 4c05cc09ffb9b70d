#include "observations/query_result.h"

void QueryResult::clear()
{
    m_textLength = 0;
    m_columns = 0;
    m_rows = 0;
    m_cells = 0;
    m_texts.clear();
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
    c.textAt = quint64(m_texts.size());
    c.kind = Kind::Text;
    m_texts.push_back(text);
    m_textLength += text.size();
}
