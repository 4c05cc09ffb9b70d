#pragma once

#include "regional/regional_settings.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>
#include <vector>

// A calendar date with a time of day, free of time zones (the database's date-time kind).
struct DateTimeValue {
    QDate date{1899, 12, 30};
    QTime time{0, 0, 0};

    bool operator==(const DateTimeValue &) const = default;

    // Days since 30 December 1899, the time of day as the fraction.
    static DateTimeValue fromDays(double days);
    // "YYYY-MM-DD HH:MM:SS", the stored form.
    QString toIsoText() const;
    // Also "YYYY-MM-DD" alone, "T" between date and time, and fractions of a second.
    static std::optional<DateTimeValue> fromIsoText(QByteArrayView utf8);
    static std::optional<DateTimeValue> fromIsoText(QStringView text);
    // The instant a stored text names: as fromIsoText, and a leap second ("23:59:60") is the
    // next second, as UT goes on.
    static std::optional<DateTimeValue> instantFromIsoText(QStringView text);
};

// Removes the characters with codes 0 to 32 from both ends.
QString Trim(const QString &text);

// Plain decimal, a leading "-" for negatives.
QString IntToStr(qint64 value);

// Integer text: leading blanks, optional sign, decimal in 32-bit range or hexadecimal
// ("$", "x", "X", "0x", "0X") as a 32-bit pattern; nothing may follow. No value when broken.
std::optional<qint32> ParseIntegerText(const QString &text);

// Decimal text with the regional decimal separator only, optional exponent, trailing blanks.
// No value when broken or when the value is no finite double.
std::optional<double> ParseDecimalText(const QString &text, QChar decimalSeparator);

// General format with 15 significant digits (2.5, -1, 0, 1E-5, 1E15).
QString FloatToStr(double value, const RegionalSettings &settings);

// The date in the short date format, then the time only when it is not 00:00:00.
QString DateTimeToStr(const DateTimeValue &value, const RegionalSettings &settings);
// The same texts appended to a string, for building long reports without temporaries.
void AppendIntText(QString &out, qint64 value);
void AppendFloatText(QString &out, double value, const RegionalSettings &settings);
void AppendDateText(QString &out, const QDate &date, const RegionalSettings &settings);
void AppendTimeText(QString &out, const QTime &time, const RegionalSettings &settings);
void AppendDateTimeText(QString &out, const DateTimeValue &value, const RegionalSettings &settings);

// The date and time texts of one set of regional settings, their formats read once: for writing
// many of them.
class DateTimeTextForm {
public:
    explicit DateTimeTextForm(const RegionalSettings &settings);
    void appendDate(QString &out, const QDate &date) const;
    void appendTime(QString &out, const QTime &time) const;
    // The date, then the time only when it is not 00:00:00.
    void append(QString &out, const DateTimeValue &value) const;

private:
    struct Piece {
        char16_t field; // 'd', 'm', 'y', or 0 for literal text
        int count;
        QString literal;
    };
    std::vector<Piece> m_date;
    QString m_timeSeparator, m_am, m_pm;
    bool m_twelveHour, m_designatorBefore, m_hourLeadingZero;
};
