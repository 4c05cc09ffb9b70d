#pragma once

#include <QString>

// The IAU name of a constellation by its three-letter code ("And" → "Andromeda"), any case; ""
// for no such code.
QString ConstellationName(const QString &code);

// The Bayer letter of a star as the constellation outlines name it ("And Gamma1-57" → "γ¹",
// "Ori Epsilo" → "ε"); "" for a name without one ("Mirach", "And 51").
QString BayerLetterOf(const QString &outlineName);
// The constellation code that begins an outline's star name ("And Gamma1-57" → "And"); "" for a
// proper name.
QString ConstellationCodeOf(const QString &outlineName);
// The constellation of an outline's star, by its code or, for a proper name, by a table of the
// names the outlines file uses ("Procyon" → "CMi"); "" when it is not known.
QString ConstellationOfStar(const QString &outlineName);
