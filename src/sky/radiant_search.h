#pragma once

#include "sky/sphere.h"

#include <QList>
#include <optional>
#include <vector>

struct RadiantPeak {
    SkyPosition position;
    int trails = 0;      // trails whose backward prolongation passes within 3 degrees
    double density = 0;  // the smoothed count at the peak
};

// The density of backward prolongations on the sphere: cells of about one degree (bands of one
// degree of declination, each cut into cells one degree wide), so it works for any chart.
class RadiantDensity {
public:
    RadiantDensity();

    // Adds each trail's backward prolongation, up to 70 degrees behind its start; a trail counts
    // once in each cell it crosses. Its cost grows linearly with the trails.
    void add(const QList<SkyTrailEnds> &trails);
    // One prolongation from the start's unit vector, along the unit direction backward.
    void addProlongation(const Vector3 &start, const Vector3 &backward, float weight = 1.0f);
    // Takes a prolongation added before out again.
    void removeProlongation(const Vector3 &start, const Vector3 &backward) { addProlongation(start, backward, -1.0f); }
    // Sums each cell's neighbourhood (about two degrees around it).
    std::vector<double> smoothed() const;

    int cells() const { return int(m_counts.size()); }
    SkyPosition centre(int cell) const;
    int cellAt(SkyPosition p) const;

private:
    // Each cell's neighbours within the smoothing radius (itself included), made once.
    static const std::vector<std::vector<int>> &neighbours(const RadiantDensity &grid);

    std::vector<int> m_bandStart, m_bandCells;
    std::vector<double> m_bandSin;    // sine of each band's lower edge, and 1 at the end
    std::vector<double> m_bandScale;  // cells per radian of right ascension
    std::vector<int> m_bandOfZ;       // a first guess of the band from sin(dec)
    std::vector<float> m_counts;
    std::vector<int> m_stamp; // the last trail that counted in each cell
    int m_trail = 0;
};

// The strongest radiants of the trails, strongest first: the densest place of the smoothed
// density, while it stands above the highest level the same trails reach with their directions
// shuffled; each radiant found takes its trails (those passing within 3 degrees) out of the
// density before the next is sought, so a strong radiant leaves no shoulders behind.
QList<RadiantPeak> FindRadiants(const QList<SkyTrailEnds> &trails, int maxPeaks = 10);
