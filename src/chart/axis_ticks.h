#pragma once

#include <QString>

// The ticks of a plot's value axis: a round step (1, 2 or 5 times a power of ten) and a range from
// `low` that ends on a tick.
struct AxisTicks {
    double low = 0, high = 1, step = 1;
    int decimals = 0; // enough for the step
    int count() const; // ticks from low to high, both ends included
    QString labelFormat() const; // for QValueAxis: "%.Nf"
};

// Ticks over [low, high] with at most about `most` intervals. `whole` keeps the step at a whole
// number of at least 1 (counts of meteors, observers).
AxisTicks RoundTicks(double low, double high, int most, bool whole = false);
