#pragma once

#include "sky/showers.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class ChartProjection;
class QPainter;
struct CatalogueStar;
struct SkyArc;

// A bright star's proper name, as xplanet's marker list gives it.
struct NamedStar {
    double raDeg, decDeg;
    QString name;
};
// Lines "Dec RA(hours) \"Name\" ..." ('#' starts a comment).
QList<NamedStar> readNamedStars(const QString &path);
constexpr const char *DefaultNamedStars = "/usr/share/xplanet/markers/brightStars";

// What a chart carries besides its stars and outlines.
struct ChartDecoration {
    bool labels = false;         // names, letters, the grid's numbers, the ecliptic
    bool abbreviations = false;  // constellations by their three-letter codes
    QList<NamedStar> namedStars;
    // The radiants of the showers active at this UT, drawn with their codes.
    std::optional<QDateTime> radiantsAt;
    QList<Shower> showers;
};

// A label as drawn: its text, kind (constellation, star, letter, grid, ecliptic, radiant), the sky
// point it belongs to and its box in chart pixels.
struct ChartLabel {
    QString text, kind;
    double anchorRaDeg = 0, anchorDecDeg = 0;
    QRect box;
};

// The labels' font: DejaVu Sans (it has the Greek letters), drawn without anti-aliasing.
QFont ChartLabelFont(int pixelSize);

// The ecliptic as a dashed line (under the outlines and stars).
void DrawEcliptic(QPainter &painter, const ChartProjection &projection);

// Draws the radiants, then places the labels: each tries several places around
// its anchor and is left out rather than cover a star brighter than magnitude 4 or another label;
// all lie inside the chart. Returns the labels drawn.
QList<ChartLabel> DecorateStarChart(QPainter &painter, const ChartProjection &projection,
                                    const QList<CatalogueStar> &stars, const QList<SkyArc> &arcs,
                                    const ChartDecoration &decoration);

// The labels as CSV with a header row: text,kind,anchor_ra_deg,anchor_dec_deg,x,y,width,height.
QByteArray ChartLabelsCsv(const QList<ChartLabel> &labels);
