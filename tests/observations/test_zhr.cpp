/*
 * Checks how zenithal hourly rates are computed from meteor counts. PeriodZhrs turns the counts of
 * one period into a rate for each shower, with its error, radiant altitude and reliability, and
 * ZhrProfile combines such rates from several observers in bins of solar longitude. Expected rates
 * are worked out here from the formula, using an altitude computed independently of the code under
 * test. The helpers supply a small shower table, a six-hour session and a one-hour period that the
 * tests vary.
 */
#include "observations/zhr.h"
#include "sky/horizon.h"
#include "sky/solar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Multiplying by this turns degrees into radians, and dividing turns them back.
constexpr double Rad = 3.14159265358979323846 / 180;

// Altitude by hand: J2000 to the date by Meeus' rigorous precession (Astronomical Algorithms,
// 21.4), then Greenwich mean sidereal time (12.4) and the hour angle. Nutation and aberration are
// left out (under 0.01 degree).
double handAltitude(double ra0, double dec0, double latitude, double longitude, const QDateTime &ut)
{
    // Milliseconds since 1970 become a Julian date, and t is the time since J2000 in centuries of
    // 36525 days. The polynomials below take t and give seconds of arc, hence the division by
    // 3600.
    const double jd = 2440587.5 + ut.toMSecsSinceEpoch() / 86400000.0;
    const double t = (jd - 2451545.0) / 36525.0;
    const double zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t * t * t) / 3600 * Rad;
    const double z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t * t * t) / 3600 * Rad;
    const double theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t * t * t) / 3600 * Rad;
    // a, b and c are the components of the rotated unit vector. atan2 of the first two keeps the
    // quadrant of the right ascension, and the third is the sine of the declination.
    const double a = std::cos(dec0 * Rad) * std::sin(ra0 * Rad + zeta);
    const double b = std::cos(theta) * std::cos(dec0 * Rad) * std::cos(ra0 * Rad + zeta) - std::sin(theta) * std::sin(dec0 * Rad);
    const double c = std::sin(theta) * std::cos(dec0 * Rad) * std::cos(ra0 * Rad + zeta) + std::cos(theta) * std::sin(dec0 * Rad);
    const double ra = std::atan2(a, b) + z, dec = std::asin(c);
    // The sidereal time in degrees is not reduced to 0 to 360, as only the cosine of the hour
    // angle is used. Longitude is added, so east is positive.
    const double gmst = 280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * t * t;
    const double hourAngle = (gmst + longitude) * Rad - ra;
    return std::asin(std::sin(latitude * Rad) * std::sin(dec) + std::cos(latitude * Rad) * std::cos(dec) * std::cos(hourAngle)) / Rad;
}

// The drift fields are empty, so the radiant stays at the listed ra and dec, which the tests pass
// to handAltitude. Both showers are active on 14 December.
const QString Table = "code,name,begin,end,peak,lambda_max,ra,dec,drift_ra,drift_dec,v_inf,r,zhr\n"
                      "GEM,Geminids,12-04,12-20,12-14,262,112,33,,,35,2.6,120\n"
                      "HYD,sigma-Hydrids,12-03,12-15,12-11,256,127,2,,,58,3.0,3\n";

ObservingSession sessionAt(double latitude, double longitude)
{
    ObservingSession s;
    s.key = 1;
    s.site = Site{latitude, longitude, 0};
    s.start = QDateTime(QDate(2025, 12, 14), QTime(0, 0), Qt::UTC);
    s.end = s.start.addSecs(6 * 3600);
    return s;
}

// The period lasts an hour whatever teff says, so its middle is 1800 seconds after the start. SPO
// has a count but no line in the shower table, and so gets no rate.
PeriodCounts counts(const QDateTime &start, double teff, double lm, double f, int gem, int hyd)
{
    PeriodCounts c;
    c.period.start = start;
    c.period.end = start.addSecs(3600);
    c.period.teff = teff;
    c.period.lm = lm;
    c.period.f = f;
    c.showers = {ShowerCount{"GEM", gem, {}}, ShowerCount{"HYD", hyd, {}}, ShowerCount{"SPO", 9, {}}};
    return c;
}

} // namespace

TEST(Zhr, APeriodsZhrFromItsCountsConditionsAndRadiantAltitude)
{
    const QList<Shower> showers = ParseShowerTable(Table, "t");
    const ObservingSession session = sessionAt(50, 10);
    const QDateTime start(QDate(2025, 12, 14), QTime(1, 0), Qt::UTC);
    const QList<PeriodZhr> zhrs = PeriodZhrs(counts(start, 0.9, 6.2, 1.25, 40, 0), session, showers, ZhrSettings());
    ASSERT_EQ(zhrs.size(), 2) << "GEM and HYD, not SPO";
    const PeriodZhr &gem = zhrs[0];
    // The altitude is taken at the middle of the period, not at its start.
    const double altitude = handAltitude(112, 33, 50, 10, start.addSecs(1800));
    EXPECT_NEAR(gem.radiantAltitude, altitude, 0.02);
    EXPECT_NEAR(ObservedAltitude({112, 33}, *session.site, start.addSecs(1800)), altitude, 0.02);
    // C = F r^(6.5 - Lm) / sin hR; ZHR = N C / Teff; error ZHR / sqrt N.
    const double c = 1.25 * std::pow(2.6, 0.3) / std::sin(altitude * Rad);
    // The exponent 0.3 is 6.5 - 6.2. Both values are optional and have to be present before they
    // are read.
    ASSERT_TRUE(gem.zhr && gem.error);
    EXPECT_NEAR(*gem.zhr, 40 * c / 0.9, 40 * c / 0.9 * 5e-4) << "three significant digits";
    EXPECT_NEAR(*gem.error, *gem.zhr / std::sqrt(40.0), 1e-9);
    EXPECT_TRUE(gem.reliable) << gem.unreliableBecause.toStdString();
    // No meteors: no ZHR, but what one meteor would give, as an upper limit.
    const PeriodZhr &hyd = zhrs[1];
    EXPECT_FALSE(hyd.zhr.has_value());
    ASSERT_TRUE(hyd.perMeteor.has_value());
    const double hydAltitude = handAltitude(127, 2, 50, 10, start.addSecs(1800));
    // The formula with N = 1, since HYD was counted zero times: the correction for r = 3.0 divided
    // by the Teff of 0.9.
    EXPECT_NEAR(*hyd.perMeteor, 1.25 * std::pow(3.0, 0.3) / std::sin(hydAltitude * Rad) / 0.9, 0.01);
    // The zenith exponent.
    ZhrSettings steep;
    // gamma is the power to which the sine of the altitude is raised. The first check used the
    // plain sine, so the default acts as 1.
    steep.gamma = 1.4;
    EXPECT_NEAR(*PeriodZhrs(counts(start, 0.9, 6.2, 1.25, 40, 0), session, showers, steep)[0].zhr,
                40 * 1.25 * std::pow(2.6, 0.3) / std::pow(std::sin(altitude * Rad), 1.4) / 0.9, 0.05);
}

TEST(Zhr, TheExclusionLimits)
{
    const QList<Shower> showers = ParseShowerTable(Table, "t");
    const QDateTime start(QDate(2025, 12, 14), QTime(1, 0), Qt::UTC);
    // The limits themselves still count as good: Lm 5.5 and F 2.0 pass, 5.4 and 2.1 do not. At
    // latitude -50 a radiant at declination 33 climbs to about 90 - 83 = 7 degrees at best.
    const struct {
        const char *what;
        ObservingSession session;
        double lm, f;
        const char *because; // empty: reliable
    } cases[] = {
        {"good", sessionAt(50, 10), 6.2, 1.0, ""},
        {"poor sky", sessionAt(50, 10), 5.4, 1.0, "Lm"},
        {"clouds", sessionAt(50, 10), 6.2, 2.1, "F"},
        {"radiant low (far south)", sessionAt(-50, 10), 6.2, 1.0, "radiant"},
        {"limit values themselves", sessionAt(50, 10), 5.5, 2.0, ""},
    };
    for (const auto &c : cases) {
        const PeriodZhr gem = PeriodZhrs(counts(start, 1, c.lm, c.f, 10, 0), c.session, showers, ZhrSettings())[0];
        EXPECT_EQ(gem.reliable, QByteArray(c.because).isEmpty()) << c.what;
        // An empty text is contained in every text, so for the good cases it is the check above
        // that decides.
        EXPECT_TRUE(gem.unreliableBecause.contains(c.because)) << c.what << ": " << gem.unreliableBecause.toStdString();
    }
    ZhrSettings lenient;
    lenient.minLm = 5.0;
    EXPECT_TRUE(PeriodZhrs(counts(start, 1, 5.4, 1.0, 10, 0), sessionAt(50, 10), showers, lenient)[0].reliable);
    // Without a site there is no altitude to compute, and the list is empty, so it must not be
    // indexed.
    EXPECT_TRUE(PeriodZhrs(counts(start, 1, 6, 1, 10, 0), ObservingSession{}, showers, ZhrSettings()).isEmpty()) << "no site";
}

// A period without a ZHR says why: no Teff yet while the radiant stands high, or a radiant below the horizon.
TEST(Zhr, NoZhrNamesItsReason)
{
    const QList<Shower> showers = ParseShowerTable(Table, "t");
    const QDateTime start(QDate(2025, 12, 14), QTime(1, 0), Qt::UTC);
    const PeriodZhr high = PeriodZhrs(counts(start, 0, 6.2, 1.0, 10, 0), sessionAt(50, 10), showers, ZhrSettings())[0];
    // Making sure that the radiant is high leaves the Teff of 0, by which the rate would be
    // divided, as the one reason.
    ASSERT_GT(high.radiantAltitude, 45);
    EXPECT_FALSE(high.zhr);
    EXPECT_EQ(high.noZhrBecause(), "no Teff yet");
    // From latitude -80 the radiant stays about 90 - 113 = -23 degrees or lower, so it does not
    // rise at any hour.
    const PeriodZhr below = PeriodZhrs(counts(start, 1, 6.2, 1.0, 10, 0), sessionAt(-80, 10), showers, ZhrSettings())[0];
    ASSERT_LT(below.radiantAltitude, 0);
    EXPECT_EQ(below.noZhrBecause(), "radiant below the horizon");
    const PeriodZhr good = PeriodZhrs(counts(start, 1, 6.2, 1.0, 10, 0), sessionAt(50, 10), showers, ZhrSettings())[0];
    EXPECT_EQ(good.noZhrBecause(), "");
}

TEST(Zhr, AProfileCombinesObserversByTheWeightedFormula)
{
    const double lambda = 262.0;
    const QDateTime t(QDate(2025, 12, 14), QTime(1, 0), Qt::UTC);
    // Two observers in the first bin, one in the second, a bin with no meteors, one outside.
    const QList<ZhrSample> samples = {
        {lambda + 0.05, t, 30, 0.25, "ADA"}, {lambda + 0.20, t, 10, 0.15, "BOB"},
        {lambda + 0.30, t, 12, 0.10, "ADA"}, {lambda + 0.80, t, 0, 0.5, "BOB"}, {lambda + 5, t, 99, 1, "CAT"}};
    // Four bins of 0.25 degree cover the range. The one from 262.50 to 262.75 has no sample and is
    // dropped, so bins[2] starts at 262.75. The sample at 267 lies outside and counts nowhere.
    const QList<ZhrBin> bins = ZhrProfile(samples, lambda, lambda + 1, 0.25);
    ASSERT_EQ(bins.size(), 3) << "bins without periods are left out";
    EXPECT_NEAR(bins[0].lambdaStart, 262.0, 1e-9);
    EXPECT_NEAR(bins[0].lambdaEnd, 262.25, 1e-9);
    // The samples alone give 30 / 0.25 = 120 and 10 / 0.15 = 66.7; together they give (30 + 10) /
    // (0.25 + 0.15) = 100.
    EXPECT_NEAR(*bins[0].zhr, 40 / 0.4, 1e-9) << "sum N / sum Teff/C, not the mean of 120 and 66.7";
    EXPECT_NEAR(*bins[0].error, 100 / std::sqrt(40.0), 1e-9);
    EXPECT_EQ(bins[0].observers, 2);
    EXPECT_EQ(bins[0].periods, 2);
    EXPECT_NEAR(*bins[1].zhr, 120, 1e-9);
    EXPECT_FALSE(bins[2].zhr.has_value());
    // With no meteors the limit is what a single one would give: 1 / 0.5 = 2.
    EXPECT_NEAR(*bins[2].upperLimit, 2.0, 1e-9);
    EXPECT_NEAR(SolarLongitude(bins[0].utMiddle), 262.125, 1e-3) << "the Sun at the bin's middle";
    const QString csv = ZhrProfileCsv(bins);
    EXPECT_TRUE(csv.startsWith("lambda_start,lambda_end,ut_middle,zhr,zhr_error,meteors,periods,observers\n"));
    EXPECT_TRUE(csv.contains("\n262.000,262.250,2025-12-14 ")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(",100.0,15.8,40,2,2\n")) << csv.toStdString();
    // The limit stands in the zhr column with a "<" before it, and the error field stays empty.
    EXPECT_TRUE(csv.contains(",<2.0,,0,1,1\n")) << csv.toStdString();
    // Across 0/360.
    const QList<ZhrBin> wrapped = ZhrProfile({{359.9, t, 5, 0.1, "ADA"}, {0.1, t, 5, 0.1, "ADA"}}, 359.5, 0.5, 0.25);
    // The range runs from 359.5 over 0 to 0.5. The samples at 359.9 and 0.1 fall in neighbouring
    // bins, and the second one starts at 0, not at 360.
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_NEAR(wrapped[0].lambdaStart, 359.75, 1e-9);
    EXPECT_NEAR(wrapped[1].lambdaStart, 0.0, 1e-9);
}
