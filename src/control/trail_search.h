#pragma once

#include "chart/colour.h"
#include "observations/observation_store.h"
#include "regional/memo_text.h"
#include "regional/regional_settings.h"
#include "sky/chart_projection.h"

#include <QList>
#include <QString>

#include <functional>

class ChartCanvas;

// How a search draws its trails.
struct TrailLook {
    bool realColour = false;   // each trail in its stored colour, else black
    bool label = false;        // the sequence number beside the trail's end
    TColor markerColour = 0;   // the circle at the trail's end
};

// What a search gave: the report (memo text, one line per row) with its lines, and the keys of
// its rows.
struct TrailSearchResult {
    QString report;
    MemoLines lines;
    QList<qint64> keys;
    bool readFailed = false; // the rows could not be read; nothing of the search is kept
};

// A search by a saved query's (or table's) name: every row read gives a report line and a trail
// drawn on the chart. The rows are read on the calling thread while a second thread writes the
// lines and draws, in the order read, so the outcome is the one a single loop gives.
class TrailSearch {
public:
    TrailSearch(ObservationStore &store, const RegionalSettings &regional) : m_store(store), m_regional(regional) {}

    // Trails of rows read through another projection are drawn where `projection` shows their
    // sky ends; without a canvas nothing is drawn. False (nothing run) for a name that cannot
    // name a query. A row that fails to read stops the search with its error: `result`
    // then holds the lines and trails before it. A failure of the database clears the result
    // and sets readFailed; the canvas then holds a part of the trails. A report already in
    // `result` (an earlier search's) is not kept, but its memory is written again.
    bool run(const QString &queryName, const TrailLook &look, ChartCanvas *canvas, const ChartProjection *projection,
             TrailSearchResult &result);

private:
    ObservationStore &m_store;
    RegionalSettings m_regional;
};

// Writes the report as a memo's text file on a second thread while show() runs on this one; a
// failure to write is raised once show() is done.
void WriteReportWhileShowing(const QString &path, const QString &report, const std::function<void()> &show);
