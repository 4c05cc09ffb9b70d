#pragma once

#include "sky/association.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class QSqlDatabase;

// The limits of the ZHR analysis.
struct ZhrSettings {
    double minRadiantAltitude = 20; // degrees; a lower radiant's ZHR is unreliable
    double minLm = 5.5;             // a poorer sky's ZHR is unreliable
    double maxF = 2;                // a more obstructed field's ZHR is unreliable
    double gamma = 1;               // the zenith exponent
    double binDeg = 0.25;           // the profile's bins of solar longitude, degrees
    bool operator==(const ZhrSettings &) const = default;
};

// The observer's settings, kept in the observation database itself.
struct ObserverSettings {
    QString observerName;
    QString imoCode;
    int imoObserverId = 0;     // the observer's number in the IMO's Visual Meteor Database; 0: not known
    std::optional<Site> site;  // known only with latitude and longitude
    int utcOffsetMinutes = 0;  // the time scale of typed times: UT plus this offset
    ZhrSettings zhr;
    double cameraClockOffsetSeconds = 0; // added to a photograph's EXIF time to give the observer's time scale
    double cameraSensorWidthMm = 0;      // the camera's sensor width, for a field from the lens; 0: not known

    // A typed date-time in UT.
    QDateTime toUt(const QDate &date, const QTime &time) const;
    // The UT date-time in the observer's time scale.
    QDateTime fromUt(const QDateTime &ut) const;
    // A stored date-time text (the observer's time scale, as typed) in UT; none when it is no
    // date-time.
    std::optional<QDateTime> utOfStored(QStringView stored) const;
    // The observing night a moment of the observer's time scale belongs to: from noon before it
    // to the noon after (a moment at noon begins a night).
    static std::pair<QDateTime, QDateTime> NightOf(const QDateTime &local);
};

// The settings of a database account (a file's belong to the account ""); the defaults (UT, no
// site) where it has none or no settings table.
ObserverSettings ReadObserverSettings(QSqlDatabase &db, const QString &account);
// Writes every setting in one transaction; throws VellumError with the database's message.
void WriteObserverSettings(QSqlDatabase &db, const ObserverSettings &settings, const QString &account);

// One more value of the account's, kept beside its settings under its own name (not one of the
// keys below); none when it has none. Writing none removes it. Throw VellumError with the
// database's message.
std::optional<QString> ReadObserverValue(QSqlDatabase &db, const QString &account, const QString &name);
void WriteObserverValue(QSqlDatabase &db, const QString &account, const QString &name, const std::optional<QString> &value);

// Settings by their keys (observer_name, imo_code, imo_observer_id, latitude, longitude, elevation,
// utc_offset_minutes, zhr_min_radiant_altitude, zhr_min_lm, zhr_max_f, zhr_gamma, zhr_bin_deg,
// camera_clock_offset_s, camera_sensor_width_mm) from text, in any order; throws VellumError, changing nothing, for an
// unknown key, a bad value, or a site without latitude and longitude.
void SetObserverSettings(ObserverSettings &settings, const QList<std::pair<QString, QString>> &keyValues);
// "key=value" lines of every setting, as the command line prints them.
QString ObserverSettingsText(const ObserverSettings &settings);
