#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

// The user's regional settings, read once at start-up. Formats use the classic tokens:
// date d dd ddd dddd m mm mmm mmmm yy yyyy with "/" standing for the date separator;
// time h hh n nn s ss AMPM with ":" standing for the time separator.
struct RegionalSettings {
    QString shortDateFormat = QStringLiteral("m/d/yy");
    QString dateSeparator = QStringLiteral("/");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString timeSeparator = QStringLiteral(":");
    QString amDesignator = QStringLiteral("AM");
    QString pmDesignator = QStringLiteral("PM");
    QChar decimalSeparator = u'.';

    bool hourLeadingZero() const;
    bool twelveHourClock() const;
    bool designatorBeforeTime() const;

    // The fallbacks used where the locale gives nothing usable (the C locale).
    static RegionalSettings fallback() { return {}; }
    static RegionalSettings fromLocale(const QLocale &locale);
    static RegionalSettings fromSystem() { return fromLocale(QLocale::system()); }
};
