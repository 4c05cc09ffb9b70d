#pragma once

#include <QStringList>

// Loads the metric-compatible "MS Sans Serif" and "Tahoma" that the layout was measured with
// (Wine's fonts, where installed) as application fonts; returns the families loaded. Where they
// are absent the system's font matching picks a fallback.
QStringList LoadLayoutFonts();
