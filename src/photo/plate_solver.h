#pragma once

#include "sky/sphere.h"

#include <QString>

#include <functional>
#include <optional>

// What to solve a photograph with: the field's width as a hint (degrees, low to high), optionally
// a position hint, and a wall-clock limit.
struct SolveRequest {
    QString photo;
    QString solverImage; // the image handed to the solver, of the photograph's pixel grid; "": the photograph
    double fieldLowDeg = 1, fieldHighDeg = 90;
    std::optional<SkyPosition> near;
    double nearRadiusDeg = 15;
    int limitSeconds = 120;
    QString solver = QStringLiteral("solve-field");
};

// The solution kept beside the photograph (NAME.wcs) and what it says, or why there is none.
struct SolveResult {
    bool solved = false;
    QString why; // when not solved: the reason, for the observer
    QString wcsPath;
    SkyPosition centre{};
    double fieldWidthDeg = 0, fieldHeightDeg = 0, scaleArcsecPerPixel = 0;
    double rotationDeg = 0; // the photograph's up direction, degrees east of north
    QString parity;         // "normal" (east left of north, as the sky is seen) or "flipped"
    int matches = 0;        // stars the solution matched
    double residualP90 = 0; // pixels: the 90th percentile of the matched stars' residuals
    int sipOrder = 0;
    double seconds = 0;
};

// The solution's file beside a photograph: "NAME.wcs" for "NAME.jpg".
QString SolutionPath(const QString &photo);

// Solves with astrometry.net's solve-field, offline, in its own process group in a temporary
// folder (removed); judges the solution by its matched stars (SIP order 2, order 3 kept only when
// it at least halves the residuals with 30 matches or more; fewer than 15 matches or a scale
// outside the hint refused) and keeps it beside the photograph. `progress` hears what is going on;
// `cancelled` is asked while the solver runs: true ends it (the solver's cancel file first, then
// the whole process group). Never throws for a photograph that does not solve: the result says why.
SolveResult SolvePhotograph(const SolveRequest &request, const std::function<void(const QString &)> &progress = {},
                            const std::function<bool()> &cancelled = {});

// The figures of a kept solution (no matches known).
SolveResult DescribeSolution(const QString &photo);

// The matched stars' residuals (pixels) in the solver's correspondence file; empty when it cannot
// be read.
QList<double> MatchResiduals(const QString &corrPath);
