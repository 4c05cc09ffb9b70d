#pragma once

#include "chart/colour.h"

#include <QPoint>
#include <QString>

class ChartCanvas;

// What a double-click on the chart does.
enum class MarkStep { RefusedPanelOpen, StartPoint, EndPoint };
MarkStep NextMarkStep(bool entryPanelVisible, quint8 markState);

// The sequence number proposed after the last saved one, without overflow.
QString ProposedSeqNo(qint32 lastSeqNo);

// The two marks of a trail on the chart: the first gives its start, the second its end. The
// chart view hands each mark's point; the canvas shows the start as a dot and the trail as a
// line with a marker at its end.
class TrailMarker {
public:
    enum class Outcome { Refused, Started, Ended };

    // A mark at a chart point. Refused while the entry panel is open (its trail is neither saved
    // nor cancelled yet); otherwise the start or, after it, the end. Draws on the canvas when
    // there is one (the start on a clean chart, which the caller shows first).
    Outcome mark(QPoint at, bool entryPanelOpen, ChartCanvas *canvas, TColor markerColour);
    // Forgets a start that has no end yet: a new start is next.
    void cancel() { m_step = 0; }

    // The next mark gives a start (it is not refused and no start waits for its end).
    bool startsNext(bool entryPanelOpen) const;
    // 0 before the start, 1 between the start and the end.
    quint8 step() const { return m_step; }
    // Both ends of a trail are marked (and not cancelled).
    bool marked() const { return m_marked; }
    QPoint start() const { return m_start; }
    QPoint end() const { return m_end; }

private:
    quint8 m_step = 0;
    bool m_marked = false;
    QPoint m_start{0, 0}, m_end{0, 0};
};
