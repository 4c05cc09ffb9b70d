#include "control/trail_search.h"

#include "chart/chart_canvas.h"
#include "chart/end_marker.h"
#include "observations/columns.h"
#include "observations/search_report.h"
#include "regional/memo_text.h"
#include "regional/text_forms.h"

#include <QScopeGuard>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>
#include <utility>

namespace {

// Work handed from one thread to the next; a few batches at most wait, so memory stays flat
// however many rows there are.
template <class Batch>
class BatchQueue {
public:
    struct Stopped {};

    // Throws Stopped when the receiving side gave up.
    void push(Batch &&batch)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_batches.size() < MaxWaiting || m_stopped; });
        if (m_stopped)
            throw Stopped();
        m_batches.push_back(std::move(batch));
        m_ready.notify_one();
    }
    // False when the sender is done and nothing is left, or when either side gave up.
    bool pop(Batch &batch)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_batches.empty() || m_done || m_stopped; });
        if (m_stopped || m_batches.empty())
            return false;
        batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_room.notify_one();
        return true;
    }
    // The sender is done: what waits is still taken.
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_ready.notify_all();
    }
    // Either side gives up: nothing more is passed and the other stops waiting.
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_ready.notify_all();
        m_room.notify_all();
    }

private:
    static constexpr size_t MaxWaiting = 4;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Batch> m_batches;
    bool m_done = false, m_stopped = false;
};

constexpr qsizetype ChunkRows = 1024;

// The positions a search reads: the report's, the key and the trail's pixels.
const std::vector<bool> &SearchedPositions()
{
    static const std::vector<bool> positions = [] {
        std::vector<bool> p(Column::PersianDate + 1, false);
        for (int c : {Column::Key, Column::SeqNo, Column::DateTime, Column::Colour, Column::Magnitude, Column::StartX,
                      Column::StartY, Column::EndX, Column::EndY, Column::Trail, Column::ShowerName, Column::Comment,
                      Column::PersianDate})
            p[size_t(c)] = true;
        return p;
    }();
    return positions;
}

// One trail to draw, as its row was read.
struct Stroke {
    QPoint start, end;
    QList<QPoint> via; // the points between, for a trail curved on this chart
    TColor pen;
    qint32 seqNo;
};

} // namespace

bool TrailSearch::run(const QString &queryName, const TrailLook &look, ChartCanvas *canvas,
                      const ChartProjection *projection, TrailSearchResult &result)
{
    QString room = std::move(result.report); // a report given in is written over in its own memory
    room.resize(0);
    result = TrailSearchResult();
    result.report = std::move(room);
    if (queryName.isEmpty() || queryName.contains(u'[') || queryName.contains(u']'))
        return false;
    // Trails read through another chart's projection are drawn where this chart shows their ends.
    const QHash<qint64, SkyTrailEnds> fromSky =
        canvas && projection ? m_store.SkyTrailsOfOtherProjections(*projection) : QHash<qint64, SkyTrailEnds>();

    // Three stages, each on its own thread, each taking its batches in order: this thread reads
    // the rows; the lister reads each row's values, writes its report line and passes its trail
    // on; the drawer draws the trails. A row the lister cannot read ends the listing there, as
    // in one loop: the trails before it are drawn, none after.
    BatchQueue<QueryResult> rows;
    BatchQueue<std::vector<Stroke>> strokes;
    std::exception_ptr rowError, drawError;
    // Each chunk's lines are written into a text of their own, then added to the report: every
    // line ends with a line break, so the report is the one line-by-line appending gives.
    std::thread lister([&] {
        QHash<QString, TColor> colours; // names repeat: each is looked up once per search
        const DateTimeTextForm dateTimeForm(m_regional);
        QueryResult chunk;
        QString part;
        std::vector<Stroke> batch;
        // The lines of each part are found while the part is fresh in the cache.
        const auto addPart = [&] {
            result.lines.scan(part);
            result.report += part;
            part.clear();
        };
        try {
            while (rows.pop(chunk)) {
                part.reserve(chunk.textLength() + chunk.rows() * 96);
                batch.reserve(size_t(chunk.rows()));
                for (qsizetype i = 0; i < chunk.rows(); ++i) {
                    const ResultRow read(chunk, i);
                    const SearchRowValues row = ReadSearchRow(read, m_regional);
                    const std::optional<qint64> key = read.readKey();
                    if (key)
                        result.keys.append(*key);
                    MemoAppendLine(part, [&](QString &out) { AppendReportLine(out, row, m_regional, dateTimeForm); });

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
                        std::optional<QList<QPoint>> path = SkySegmentPixels(*projection, sky->start, sky->end);
                        if (!path) // an end this chart cannot show
                            continue;
                        start = path->takeFirst();
                        end = path->takeLast();
                        batch.push_back({start, end, std::move(*path), pen, row.seqNo});
                        continue;
                    }
                    batch.push_back({start, end, {}, pen, row.seqNo});
                }
                addPart();
                strokes.push(std::exchange(batch, {}));
            }
            strokes.finish();
        } catch (const BatchQueue<std::vector<Stroke>>::Stopped &) {
            rows.stop(); // the drawer failed; its error is the search's
        } catch (...) {
            rowError = std::current_exception();
            rows.stop();
            addPart();
            try {
                strokes.push(std::move(batch)); // the trails of the rows listed before the failing one
                strokes.finish();
            } catch (const BatchQueue<std::vector<Stroke>>::Stopped &) {
            }
        }
        result.lines.finish();
    });
    std::thread drawer([&] {
        std::vector<Stroke> batch;
        try {
            while (strokes.pop(batch)) {
                for (const Stroke &s : batch) {
                    canvas->penColor = s.pen;
                    canvas->moveTo(s.start.x(), s.start.y());
                    for (const QPoint &p : s.via)
                        canvas->lineTo(p.x(), p.y());
                    canvas->lineTo(s.end.x(), s.end.y());
                    DrawMarker(*canvas, s.end, 3, look.markerColour);
                    if (look.label)
                        canvas->textOut(qint64(s.end.x()) + 2, qint64(s.end.y()) + 2, IntToStr(s.seqNo));
                    canvas->penWidth = 0;
                }
            }
        } catch (...) {
            drawError = std::current_exception();
            strokes.stop();
            rows.stop();
        }
    });

    bool ran = false;
    std::exception_ptr readError;
    try {
        ran = m_store.OpenNamedQuery(queryName, ChunkRows, [&](QueryResult &&chunk) { rows.push(std::move(chunk)); },
                                      SearchedPositions());
        rows.finish();
    } catch (const BatchQueue<QueryResult>::Stopped &) {
        // a later stage failed; its error is the search's
    } catch (...) {
        readError = std::current_exception();
        rows.stop();
        strokes.stop();
    }
    lister.join();
    drawer.join();
    if (rowError)
        std::rethrow_exception(rowError);
    if (drawError)
        std::rethrow_exception(drawError);
    if (readError) {
        result = TrailSearchResult();
        result.readFailed = true;
        std::rethrow_exception(readError);
    }
    return ran;
}

void WriteReportWhileShowing(const QString &path, const QString &report, const std::function<void()> &show)
{
    std::future<void> writing = std::async(std::launch::async, [&] { WriteMemoTextFile(path, report); });
    show();
    writing.get();
}
