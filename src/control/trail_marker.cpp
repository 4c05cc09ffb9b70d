/*
 * Takes a trail in two marks, start then end, and draws it on the canvas as it goes. m_step says
 * which mark comes next, and an open entry panel refuses both without changing it.
 */
#include "control/trail_marker.h"

#include "chart/chart_canvas.h"
#include "chart/end_marker.h"

TrailMarker::Outcome TrailMarker::mark(QPoint at, bool entryPanelOpen, ChartCanvas *canvas, TColor markerColour)
{
    switch (NextMarkStep(entryPanelOpen, m_step)) {
    case MarkStep::RefusedPanelOpen:
        return Outcome::Refused;
    case MarkStep::StartPoint:
        m_step = 1;
        // The previous trail stops counting as marked here, not at the second mark.
        m_marked = false;
        m_start = at;
        // Without a canvas the marks are still recorded, only not drawn.
        if (canvas)
            canvas->setPixel(m_start.x(), m_start.y(), clBlack);
        return Outcome::Started;
    case MarkStep::EndPoint:
        break;
    }
    m_step = 0;
    m_end = at;
    if (canvas) {
        canvas->penColor = clBlack;
        canvas->moveTo(m_start.x(), m_start.y());
        canvas->lineTo(m_end.x(), m_end.y());
        DrawMarker(*canvas, m_end, 2, markerColour);
    }
    m_marked = true;
    return Outcome::Ended;
}

bool TrailMarker::startsNext(bool entryPanelOpen) const
{
    return NextMarkStep(entryPanelOpen, m_step) == MarkStep::StartPoint;
}

MarkStep NextMarkStep(bool entryPanelVisible, quint8 markState)
{
    if (entryPanelVisible)
        return MarkStep::RefusedPanelOpen;
    return markState == 0 ? MarkStep::StartPoint : MarkStep::EndPoint;
}

// Widened to 64 bits before adding, so a last number of 2147483647 proposes 2147483648 instead of
// overflowing.
QString ProposedSeqNo(qint32 lastSeqNo) { return QString::number(qint64(lastSeqNo) + 1); }
