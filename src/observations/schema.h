#pragma once

#include <QString>
#include <QStringList>

// The observation table and its three saved queries (views). Every result has the same
// fifteen positions: key, ob_no, ob_datetime, ob_color, ob_mag, start x, start y, end x,
// end y, ob_tail, ob_starshowname, ob_stored, ob_extra, ob_comment, ob_persiandate.
QStringList ObservationSchemaStatements();

// Creates an empty observation database at the path; never touches an existing file.
// Returns an error text, empty on success.
QString CreateObservationDatabase(const QString &path);
