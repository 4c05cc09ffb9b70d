/*
 * Writes computed trajectories and groups of fireball candidates as text: CSV for tables, KML for
 * maps. Nothing is calculated here beyond unit changes, and the result is returned as a string, so
 * saving it is up to the caller. The small helpers fix the decimals and the order of coordinates,
 * which differs between the two formats. Texts that may hold commas pass through CsvField in the
 * CSV output, while in KML the XML writer does the escaping.
 */
#include "observations/trajectory_files.h"

#include "observations/sessions.h"
#include "observations/sky_rows.h"

#include <QXmlStreamWriter>

namespace {

// QString::number ignores the user's locale, so the decimal sign is a point and cannot be mistaken
// for a CSV separator.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString optionalFixed(const std::optional<double> &value, int decimals)
{
    // A missing value becomes an empty field rather than 0, which would read as a measurement.
    return value ? fixed(*value, decimals) : QString();
}

// Fills three CSV columns at once: latitude, longitude, height in km. Code that counts columns has
// to count it as three.
QString pointText(const AirPoint &p) { return fixed(p.latitude, 5) + u',' + fixed(p.longitude, 5) + u',' + fixed(p.heightKm, 3); }

QString coordinates(const AirPoint &p, bool onGround)
{
    return fixed(p.longitude, 6) + u',' + fixed(p.latitude, 6) + u',' + (onGround ? QStringLiteral("0") : fixed(p.heightKm * 1000, 1));
}

} // namespace

QString TrajectoryCsv(const Trajectory &t, bool withStations)
{
    QString csv = QStringLiteral("radiant_ra_deg,radiant_dec_deg,shower,begin_lat_deg,begin_lon_deg,begin_h_km,end_lat_deg,"
                                 "end_lon_deg,end_h_km,length_km,speed_km_s,min_q_deg,max_q_deg,stations,note\n");
    // Eleven entries make the fifteen columns of the header, as the begin and the end bring three
    // each. A column added to one of the two must be added to the other at the same place.
    csv += QStringList{fixed(t.radiant.ra, 4), fixed(t.radiant.dec, 4), CsvField(t.shower), pointText(t.begin),
                       pointText(t.end), fixed(t.lengthKm, 3), optionalFixed(t.speedKmS, 2), fixed(t.minQ, 2),
                       fixed(t.maxQ, 2), QString::number(t.stations.size()), CsvField(t.note)}
               .join(u',')
           + u'\n';
    if (!withStations)
        return csv;
    // The leading line break follows the one that ended the trajectory's row, which makes the
    // blank line between the two tables.
    csv += QStringLiteral("\nkey,station,latitude_deg,longitude_deg,elevation_m,ut,plotted_deg,begin_lat_deg,begin_lon_deg,"
                          "begin_h_km,end_lat_deg,end_lon_deg,end_h_km,length_km,duration_s,speed_km_s,range_km,miss_km\n");
    for (const StationPath &s : t.stations) {
        // The site is used without a test, so a station's sight must have one by the time it gets
        // here; TrajectoryKml relies on the same.
        const Site &site = *s.sight.site;
        // Fourteen entries for eighteen columns, again because of the two points.
        csv += QStringList{QString::number(s.sight.key), CsvField(s.sight.station), fixed(site.latitude, 5),
                           fixed(site.longitude, 5), fixed(site.elevation, 1), UtText(s.sight.ut), fixed(s.plottedDeg, 3),
                           pointText(s.begin), pointText(s.end), fixed(s.lengthKm, 3), optionalFixed(s.sight.durationS, 2),
                           optionalFixed(s.speedKmS, 2), fixed(s.rangeKm, 3), fixed(s.missKm, 3)}
                   .join(u',')
               + u'\n';
    }
    return csv;
}

QString FireballsCsv(const QList<FireballCandidate> &candidates)
{
    QString csv = QStringLiteral("keys,stations,ut_first,ut_last,min_q_deg,begin_h_km,end_h_km\n");
    for (const FireballCandidate &c : candidates) {
        QStringList keys;
        for (qint64 key : c.keys)
            keys.append(QString::number(key));
        // Spaces between the keys keep the list in a single field without quotes: keys 12 and 15
        // are written as 12 15.
        csv += QStringList{keys.join(u' '), QString::number(c.stations), UtText(c.first), UtText(c.last), fixed(c.minQ, 2),
                           fixed(c.beginKm, 3), fixed(c.endKm, 3)}
                   .join(u',')
               + u'\n';
    }
    return csv;
}

QString TrajectoryKml(const Trajectory &t, const QString &name)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("kml"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    xml.writeStartElement(QStringLiteral("Document"));
    xml.writeTextElement(QStringLiteral("name"), name);
    // Writes a shared style into the open Document element; line() refers to it by its id, so the
    // ids here and there must agree.
    auto style = [&](const QString &id, const QString &colour, const QString &width) {
        xml.writeStartElement(QStringLiteral("Style"));
        xml.writeAttribute(QStringLiteral("id"), id);
        xml.writeStartElement(QStringLiteral("LineStyle"));
        xml.writeTextElement(QStringLiteral("color"), colour);
        xml.writeTextElement(QStringLiteral("width"), width);
        xml.writeEndElement();
        xml.writeEndElement();
    };
    // KML colours are written as alpha, blue, green, red: ff0000ff is opaque red, ff00ffff yellow
    // and 8000ff00 a half-transparent green.
    style(QStringLiteral("air"), QStringLiteral("ff0000ff"), QStringLiteral("4"));
    style(QStringLiteral("ground"), QStringLiteral("ff00ffff"), QStringLiteral("2"));
    style(QStringLiteral("sight"), QStringLiteral("8000ff00"), QStringLiteral("1"));
    // The elements follow the order of the KML schema, with name, description and style before the
    // geometry and the altitude mode before the coordinates.
    auto line = [&](const QString &title, const QString &styleId, const QString &description, const QString &mode,
                    const QStringList &points) {
        xml.writeStartElement(QStringLiteral("Placemark"));
        xml.writeTextElement(QStringLiteral("name"), title);
        if (!description.isEmpty())
            xml.writeTextElement(QStringLiteral("description"), description);
        xml.writeTextElement(QStringLiteral("styleUrl"), u'#' + styleId);
        xml.writeStartElement(QStringLiteral("LineString"));
        xml.writeTextElement(QStringLiteral("altitudeMode"), mode);
        xml.writeTextElement(QStringLiteral("coordinates"), points.join(u' '));
        xml.writeEndElement();
        xml.writeEndElement();
    };
    // All values go in by one arg() call, so a percent sign in the note is not taken for a
    // placeholder.
    line(QStringLiteral("Path in the air"), QStringLiteral("air"),
         QStringLiteral("Begin %1 km, end %2 km, length %3 km; radiant RA %4°, Dec %5°%6")
             .arg(fixed(t.begin.heightKm, 2), fixed(t.end.heightKm, 2), fixed(t.lengthKm, 2), fixed(t.radiant.ra, 3),
                  fixed(t.radiant.dec, 3), t.note.isEmpty() ? QString() : QStringLiteral("; ") + t.note),
         QStringLiteral("absolute"), {coordinates(t.begin, false), coordinates(t.end, false)});
    // Uses the same two ends as the path above with their heights set to 0, as a line clamped to
    // the ground takes its height from the terrain.
    line(QStringLiteral("Ground track"), QStringLiteral("ground"), {}, QStringLiteral("clampToGround"),
         {coordinates(t.begin, true), coordinates(t.end, true)});
    for (const StationPath &s : t.stations) {
        const Site &site = *s.sight.site;
        AirPoint ground;
        ground.latitude = site.latitude;
        ground.longitude = site.longitude;
        // AirPoint holds kilometres and the site's elevation is in metres; coordinates()
        // multiplies by 1000 again.
        ground.heightKm = site.elevation / 1000;
        xml.writeStartElement(QStringLiteral("Placemark"));
        // A station without a name is labelled with its observation's key, so the placemark still
        // has a title.
        xml.writeTextElement(QStringLiteral("name"), s.sight.station.isEmpty() ? QString::number(s.sight.key) : s.sight.station);
        xml.writeTextElement(QStringLiteral("description"), QStringLiteral("Observation %1 at %2 UT").arg(s.sight.key).arg(UtText(s.sight.ut)));
        xml.writeStartElement(QStringLiteral("Point"));
        xml.writeTextElement(QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
        xml.writeTextElement(QStringLiteral("coordinates"), coordinates(ground, false));
        xml.writeEndElement();
        xml.writeEndElement();
        // One line from the begin down to the station and up to the end draws both lines of sight
        // in a single placemark.
        line(QStringLiteral("Lines of sight of %1").arg(s.sight.key), QStringLiteral("sight"), {}, QStringLiteral("absolute"),
             {coordinates(s.begin, false), coordinates(ground, false), coordinates(s.end, false)});
    }
    // Closes Document and then kml; the elements opened inside them were closed where they were
    // written.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}
