#pragma once

#include "regional/text_forms.h"
#include "sky/sphere.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The twelve values of one observation, in the column order of OB_StarShow.
struct ObservationRow {
    qint32 ob_no = 0;
    DateTimeValue ob_datetime;
    QString ob_color;
    double ob_mag = 0;
    qint32 ob_start_px = 0;
    qint32 ob_start_py = 0;
    qint32 ob_end_px = 0;
    qint32 ob_end_py = 0;
    QString ob_starshowname;
    QString ob_comment;
    QString ob_persiandate;
    qint32 ob_tail = 0;
};

// One stored observation: its key, the entry's values (the date-time in the observer's time
// scale, as typed), its trail on the sky where known and the description of the projection it was
// read through. Readers fill what they read; the rest keeps its defaults.
struct Observation {
    qint64 key = 0;
    ObservationRow row;
    std::optional<SkyTrailEnds> sky;
    QString projection;
    std::optional<double> durationS; // seconds the meteor was seen, when timed
};
