#pragma once

#include "sky/showers.h"
#include "sky/sphere.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The observer's place on Earth.
struct Site {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double elevation = 0; // metres
};

// Half the IMO's optimum radiant diameter for a meteor at distance d (degrees) from the
// radiant: 7.0 up to 15, 8.5 at 30, 10.0 at 50, 11.5 at 70, linear in between; none beyond 70.
std::optional<double> AllowedRadiantDistance(double d);

// Why an active shower was not taken for a trail.
enum class AssociationRule {
    None,          // a candidate
    Direction,     // its radiant is not behind the trail's start
    BeyondReach,   // farther than 70 degrees from the start
    OffTheCircle,  // the trail's great circle passes too far from the radiant
    TooLong,       // radiant high (over 30 degrees) and the trail longer than D / 2
};
QString RuleText(AssociationRule rule);

struct ShowerVerdict {
    const Shower *shower = nullptr;
    SkyPosition radiant;   // on the trail's date
    double distance = 0;   // of the great circle from the radiant, degrees
    double d = 0;          // from the radiant to the trail's start, degrees
    double allowed = 0;    // the allowed distance at d (0 beyond reach)
    AssociationRule excludedBy = AssociationRule::None;
};

struct Association {
    const Shower *shower = nullptr; // none: sporadic
    double distance = 0, d = 0;
    QList<ShowerVerdict> verdicts;  // every active shower, with the rule that excluded it
    QString code() const { return shower ? shower->code : QStringLiteral("SPO"); }
    QString name() const { return shower ? shower->name : QStringLiteral("Sporadic"); }
};

// Quick bounds of a radiant area around its centre: a point whose z lies outside [zLow, zHigh]
// is outside its declinations, and one whose (x, y) makes an angle with the centre's meridian
// whose cosine is below cosHalfRa is outside its right ascensions (each with a margin beyond the
// rounding of the point's coordinates). The defaults rule nothing out.
struct RadiantAreaBounds {
    double zLow = -2, zHigh = 2;
    double raCos = 0, raSin = 0, cosHalfRa = -2;
    double sinWidest = 2; // the sine of the widest reach from the centre (the defaults: none)
};

// Associates trails with showers by the IMO's rules. Keeps the solar longitude of each date it
// meets, so that many trails cost little each.
class ShowerAssociator {
public:
    ShowerAssociator(QList<Shower> showers, std::optional<Site> site);

    // Among the showers active at the trail's time that pass every rule, the one whose radiant
    // lies nearest the trail's great circle for its allowed distance; none is sporadic.
    Association associate(SkyPosition start, SkyPosition end, const QDateTime &ut) const;

    // The solar longitude at a UT time (interpolated within the day: a thousandth of a degree).
    double solarLongitude(const QDateTime &ut) const;
    const QList<Shower> &showers() const { return m_showers; }

private:
    struct ActiveRadiant {
        const Shower *shower;
        SkyPosition position;
        Vector3 direction;
        RadiantAreaBounds bounds; // a radiant area's
    };
    // The showers active at a solar longitude with their radiants, kept per hundredth of a degree.
    const QList<ActiveRadiant> &activeAt(double lambda) const;

    QList<Shower> m_showers;
    std::optional<Site> m_site;
    mutable QHash<qint64, std::pair<double, double>> m_dayLongitudes; // Julian day: 0h and 24h
    mutable QHash<qint64, QList<ActiveRadiant>> m_active;
};

// The Sky panel's line on an association: the shower with its distances, or sporadic, and each
// shower a rule excluded.
QString AssociationText(const Association &association);
