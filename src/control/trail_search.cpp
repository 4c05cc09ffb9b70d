#include "control/trail_search.h"

#include "chart/chart_canvas.h"
#include "chart/trail_marking.h"
#include "observations/columns.h"
#include "observations/search_report.h"
#include "regional/memo_text.h"
#include "regional/text_forms.h"

#include <QScopeGuard>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Rows handed from the reading thread to the drawing one; a few chunks at most are waiting, so
// memory stays flat however many rows there are.
class ChunkQueue {
public:
    void push(QueryResult &&chunk)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_chunks.size() < MaxWaiting || m_stopped; });
        if (m_stopped)
            throw Stopped();
        m_chunks.push_back(std::move(chunk));
        m_ready.notify_one();
    }
    // False when the reader is done (or stopped) and nothing is left.
    bool pop(QueryResult &chunk)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_chunks.empty() || m_done || m_stopped; });
        if (m_stopped || m_chunks.empty())
            return false;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_room.notify_one();
        return true;
    }
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_ready.notify_one();
    }
    // Either side gives up: the other stops waiting.
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_ready.notify_all();
        m_room.notify_all();
    }
    struct Stopped {};

private:
    static constexpr size_t MaxWaiting = 4;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<QueryResult> m_chunks;
    bool m_done = false, m_stopped = false;
};

constexpr qsizetype ChunkRows = 1024;

} // namespace

bool TrailSearch::run(const QString &queryName, const TrailLook &look, ChartCanvas *canvas,
                      const ChartProjection *projection, TrailSearchResult &result)
{
    result = TrailSearchResult();
    if (queryName.isEmpty() || queryName.contains(u'[') || queryName.contains(u']'))
        return false;
    // Trails read through another chart's projection are drawn where this chart shows their ends.
    const QHash<qint64, SkyTrailEnds> fromSky =
        canvas && projection ? m_store.SkyTrailsOfOtherProjections(*projection) : QHash<qint64, SkyTrailEnds>();
    ChunkQueue queue;
    std::exception_ptr rowError;
    // Each chunk's lines are written into a text of their own, joined once at the end: every
    // line ends with a line break, so the joined text is the one line-by-line appending gives.
    QStringList parts;
    std::thread writer([&] {
        QHash<QString, TColor> colours; // names repeat: each is looked up once per search
        QueryResult chunk;
        QString part;
        const auto keepPart = qScopeGuard([&] { parts.append(std::move(part)); });
        try {
            while (queue.pop(chunk)) {
                if (!part.isEmpty())
                    parts.append(std::exchange(part, QString()));
                part.reserve(chunk.textLength() + chunk.rows() * 96);
                for (qsizetype i = 0; i < chunk.rows(); ++i) {
                    const ResultRow read(chunk, i);
                    const SearchRowValues row = ReadSearchRow(read, m_regional);
                    const std::optional<qint64> key = read.readKey();
                    if (key)
                        result.keys.append(*key);
                    MemoAppendLine(part, [&](QString &out) { AppendReportLine(out, row, m_regional); });

                    TColor pen = clBlack;
                    if (look.realColour) {
                        auto known = colours.constFind(row.colour);
                        if (known == colours.constEnd())
                            known = colours.insert(row.colour, TrailColour(row.colour));
                        pen = *known;
                    }
                    QPoint start(read.readInteger(Column::StartX), read.readInteger(Column::StartY));
                    QPoint end(read.readInteger(Column::EndX), read.readInteger(Column::EndY));
                    if (!canvas) // without a chart, drawing does nothing
                        continue;
                    if (const auto sky = key && !fromSky.isEmpty() ? fromSky.constFind(*key) : fromSky.constEnd();
                        sky != fromSky.constEnd()) {
                        const std::optional<QPoint> a = projection->skyToPixel(sky->start),
                                                    b = projection->skyToPixel(sky->end);
                        if (!a || !b) // an end this chart cannot show
                            continue;
                        start = *a;
                        end = *b;
                    }
                    canvas->penColor = pen;
                    canvas->moveTo(start.x(), start.y());
                    canvas->lineTo(end.x(), end.y());
                    DrawMarker(*canvas, end, 3, look.markerColour);
                    if (look.label)
                        canvas->textOut(qint64(end.x()) + 2, qint64(end.y()) + 2, IntToStr(row.seqNo));
                    canvas->penWidth = 0;
                }
            }
        } catch (...) {
            rowError = std::current_exception();
            queue.stop();
        }
    });

    bool ran = false;
    std::exception_ptr readError;
    try {
        ran = m_store.VisitNamedQuery(queryName, ChunkRows, [&](QueryResult &&chunk) { queue.push(std::move(chunk)); });
        queue.finish();
    } catch (const ChunkQueue::Stopped &) {
        // the writer met a row it could not read; its error is the search's
    } catch (...) {
        readError = std::current_exception();
        queue.stop();
    }
    writer.join();
    result.report = parts.join(QString());
    if (rowError)
        std::rethrow_exception(rowError);
    if (readError) {
        result = TrailSearchResult();
        result.readFailed = true;
        std::rethrow_exception(readError);
    }
    return ran;
}
