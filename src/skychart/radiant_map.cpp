/*
 * Paints three layers on a chart canvas, each over the last: the smoothed trail density, the
 * radiants active at the given lambda, and the numbered peaks. Sky positions go through the
 * projection, and whatever it cannot place is skipped. The canvas pen and brush are shared state,
 * so they are saved at the start and put back at the end.
 */
#include "skychart/radiant_map.h"

#include "sky/association.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Floor rather than a plain cast, which rounds towards zero: -0.5 must become pixel -1, not 0.
QPoint pixel(const QPointF &plane) { return QPoint(int(std::floor(plane.x())), int(std::floor(plane.y()))); }

} // namespace

void DrawRadiantMap(ChartCanvas &c, const ChartProjection &projection, const QList<SkyTrailEnds> &trails,
                    const QList<RadiantPeak> &peaks, const QList<Shower> &showers, double lambda)
{
    const TColor penBefore = c.penColor, brushBefore = c.brushColor;
    const int widthBefore = c.penWidth;
    // The density: a dot for each cell of at least a fifth of the densest, darker where denser.
    RadiantDensity density;
    density.add(trails);
    const std::vector<double> smoothed = density.smoothed();
    // With no density the top stays 0, and the loop's condition then skips all cells, so the
    // division by it is never reached.
    const double top = smoothed.empty() ? 0 : *std::max_element(smoothed.begin(), smoothed.end());
    const double pixelsPerDegree = projection.pixelsPerDegreeAtCentre();
    const int dot = std::max(1, int(pixelsPerDegree * 0.45));
    c.penWidth = 1;
    for (int cell = 0; top > 0 && cell < density.cells(); ++cell) {
        const double share = smoothed[size_t(cell)] / top;
        if (share < 0.2)
            continue;
        const SkyPosition centre = density.centre(cell);
        const auto at = projection.project(centre.ra, centre.dec);
        if (!at)
            continue;
        // The densest cell gets 50 and a cell at the 0.2 threshold gets 170, so a higher share is
        // darker.
        const int grey = int(200 - 150 * share);
        const TColor colour = TColor(grey | (grey << 8) | (grey << 16));
        c.penColor = colour;
        c.brushColor = colour;
        const QPoint p = pixel(*at);
        c.ellipse(p.x() - dot, p.y() - dot, p.x() + dot, p.y() + dot);
    }
    // The active showers' radiants with their circles at D = 30 (8.5 degrees).
    c.penColor = 0x0080FF; // orange
    c.penWidth = 1;
    for (const Shower &s : showers) {
        if (!s.activeAt(lambda))
            continue;
        const SkyPosition r = s.radiantAt(lambda);
        const auto centre = projection.project(r.ra, r.dec);
        if (!centre)
            continue;
        bool moved = false;
        // Both 0 and 360 are visited, so the last segment closes the circle.
        for (int pa = 0; pa <= 360; pa += 5) {
            const SkyPosition edge = OffsetBy(r, *AllowedRadiantDistance(30), pa);
            const auto at = projection.project(edge.ra, edge.dec);
            if (!at) {
                // After a point that cannot be projected the next one starts a new stroke;
                // otherwise a line would cut across the gap.
                moved = false;
                continue;
            }
            const QPoint p = pixel(*at);
            if (moved)
                c.lineTo(p.x(), p.y());
            else
                c.moveTo(p.x(), p.y());
            moved = true;
        }
        const QPoint p = pixel(*centre);
        c.moveTo(p.x() - 6, p.y());
        c.lineTo(p.x() + 7, p.y());
        c.moveTo(p.x(), p.y() - 6);
        c.lineTo(p.x(), p.y() + 7);
        c.textOut(p.x() + 5, p.y() + 5, s.code);
    }
    // The peaks found, numbered from the strongest.
    c.penColor = clBlack;
    c.penWidth = 2;
    int n = 0;
    for (const RadiantPeak &peak : peaks) {
        // Counted before the projection test, so a peak keeps its place in the list as its number
        // even when an earlier one is not drawn.
        ++n;
        const auto at = projection.project(peak.position.ra, peak.position.dec);
        if (!at)
            continue;
        const QPoint p = pixel(*at);
        c.moveTo(p.x() - 5, p.y() - 5);
        c.lineTo(p.x() + 6, p.y() + 6);
        c.moveTo(p.x() - 5, p.y() + 5);
        c.lineTo(p.x() + 6, p.y() - 6);
        c.textOut(p.x() + 7, p.y() - 14, QString::number(n));
    }
    c.penColor = penBefore;
    c.brushColor = brushBefore;
    c.penWidth = widthBefore;
}
