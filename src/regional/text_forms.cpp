/*
 * Converts integers, decimals, dates and times to text and back, by the regional settings where
 * the text is for people and in a fixed ISO-like form where it is stored. The parsers walk the
 * text once from left to right and return no value as soon as a character does not fit. The
 * writers append to a string the caller owns, and the functions that return a string mostly wrap
 * them. Date and time texts go through DateTimeTextForm, which reads the formats at construction
 * and afterwards only replays them.
 */
#include "regional/text_forms.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int hexValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Decimal digits of a non-negative value, zero-padded to the width.
void appendPadded(QString &out, int value, int width)
{
    // Digits are collected lowest first and written out in reverse. The width counts digits only,
    // without a sign: 7 at width 2 gives "07", and a longer number is never cut.
    char digits[16];
    int n = 0;
    unsigned v = unsigned(value < 0 ? -value : value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 15);
    if (value < 0)
        out += u'-';
    for (int i = n; i < width; ++i)
        out += u'0';
    while (n)
        out += QLatin1Char(digits[--n]);
}

QString padded(int value, int width)
{
    QString out;
    appendPadded(out, value, width);
    return out;
}

// Day and month names in dates are English whatever the user's locale is. The locale object is
// built once, at first use.
const QLocale &englishNames()
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english;
}

} // namespace

DateTimeValue DateTimeValue::fromDays(double days)
{
    DateTimeValue v;
    // Values that are not finite or lie beyond three million days give the default date, 30
    // December 1899 at midnight, rather than an error.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return v;
    // The day count is cut towards zero and the fraction is taken without its sign, so the time of
    // day runs forward for negative values too: -1.25 is 29 December 1899, 06:00.
    const double whole = std::trunc(days);
    double fraction = std::fabs(days - whole);
    qint64 ms = std::llround(fraction * 86400000.0);
    qint64 dayShift = 0;
    // Rounding to milliseconds can fill the whole day, which QTime cannot hold. The day then moves
    // one further from zero: 1.9999999999 becomes day 2 at 00:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        dayShift = days < 0 ? -1 : 1;
    }
    v.date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole) + dayShift);
    v.time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
    return v;
}

// Milliseconds are dropped, not rounded, so a value read with fractions does not come back whole
// from this text.
QString DateTimeValue::toIsoText() const
{
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(padded(date.year(), 4), padded(date.month(), 2), padded(date.day(), 2),
             padded(time.hour(), 2), padded(time.minute(), 2), padded(time.second(), 2));
}

namespace {

// Reads exactly n characters, which the caller must know to be there. Signs and blanks count as
// errors, so -1 cannot be mistaken for a value read.
int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

} // namespace

std::optional<DateTimeValue> DateTimeValue::fromIsoText(QStringView text)
{
    // The form is ASCII only; any other character makes it no date-time.
    char bytes[64];
    // Short texts are narrowed on the stack without an allocation; longer ones, such as those with
    // many blanks around them, are converted on the heap.
    if (text.size() > qsizetype(sizeof bytes))
        return fromIsoText(QByteArrayView(text.toUtf8()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // This test has to come before the narrowing: U+0130 cut to its low byte would pass for
        // the digit "0".
        if (c >= 0x80)
            return std::nullopt;
        bytes[i] = char(c);
    }
    return fromIsoText(QByteArrayView(bytes, text.size()));
}

std::optional<DateTimeValue> DateTimeValue::fromIsoText(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    // A bare date has 10 characters and a date with time at least 19. This check is what makes the
    // fixed positions read below lie within the text.
    if (t.size() != 10 && t.size() < 19)
        return std::nullopt;
    const char *p = t.data();
    if (p[4] != '-' || p[7] != '-')
        return std::nullopt;
    const int year = digits(p, 4), month = digits(p + 5, 2), day = digits(p + 8, 2);
    // Year 0 is refused here along with broken digits; a month or day of 0 is left to the validity
    // check of QDate.
    if (year < 1 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    if (t.size() == 10)
        return DateTimeValue{date, QTime(0, 0)};
    if ((p[10] != ' ' && p[10] != 'T') || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    // Optional fractions of a second, kept to the millisecond.
    int ms = 0;
    if (t.size() > 19) {
        if (p[19] != '.' || t.size() == 20)
            return std::nullopt;
        for (qsizetype i = 20; i < t.size(); ++i) {
            if (p[i] < '0' || p[i] > '9')
                return std::nullopt;
            // Digits past the third are checked but not used, so ".1239" gives 123 ms.
            if (i < 23)
                ms = ms * 10 + (p[i] - '0');
        }
        // Missing places are filled up with zeros: ".5" has one digit, is multiplied by ten twice
        // and gives 500 ms.
        for (qsizetype i = t.size(); i < 23; ++i)
            ms *= 10;
    }
    // A broken field arrives as -1, which makes the time invalid, so the digits need no check of
    // their own. A second of 60 fails here as well.
    const QTime time(digits(p + 11, 2), digits(p + 14, 2), digits(p + 17, 2), ms);
    if (!time.isValid())
        return std::nullopt;
    return DateTimeValue{date, time};
}

// The ordinary reading is tried first. Only when it fails and the seconds are "60" is the text
// read again with "59" and one second added: "2016-12-31 23:59:60" becomes 2017-01-01 00:00:00.
std::optional<DateTimeValue> DateTimeValue::instantFromIsoText(QStringView text)
{
    if (const auto value = fromIsoText(text))
        return value;
    const QStringView t = text.trimmed();
    if (t.size() < 19 || t.mid(17, 2) != u"60")
        return std::nullopt;
    // What follows the seconds is carried over, so a fraction survives the change.
    const QString secondBefore = t.left(17).toString() + QStringLiteral("59") + t.mid(19).toString();
    const auto before = fromIsoText(QStringView(secondBefore));
    if (!before)
        return std::nullopt;
    // UTC keeps daylight saving time out of the addition, which also carries into the next day,
    // month or year.
    const QDateTime next = QDateTime(before->date, before->time, Qt::UTC).addSecs(1);
    return DateTimeValue{next.date(), next.time()};
}

// Blanks inside the text stay, and so does a no-break space, whose code is 160.
QString Trim(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

void AppendIntText(QString &out, qint64 value)
{
    char digits[24];
    // The longest 64-bit value takes 20 characters with its sign, so the buffer suffices. No
    // terminator is written; the result pointer marks the end.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    for (const char *p = digits; p < result.ptr; ++p)
        out += QLatin1Char(*p);
}

QString IntToStr(qint64 value) { return QString::number(value); }

// Only spaces are skipped at the front, not tabs. The sign comes before any hexadecimal prefix, as
// in "-$1".
std::optional<qint32> ParseIntegerText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A sign or a prefix with nothing after it is no number. A single "0" does not get here as a
    // prefix, because that takes two characters.
    if (i >= n)
        return std::nullopt;

    if (hex) {
        quint64 pattern = 0;
        for (; i < n; ++i) {
            const int h = hexValue(text[i]);
            if (h < 0)
                return std::nullopt;
            pattern = pattern * 16 + static_cast<quint64>(h);
            // Testing after each digit keeps the 64-bit pattern from overflowing, and leading
            // zeros may be as many as they like.
            if (pattern > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // The pattern is negated in unsigned arithmetic, where wrapping is defined, and then read
        // as signed: "$FFFFFFFF" and "-$1" both give -1.
        quint32 bits = static_cast<quint32>(pattern);
        if (negative)
            bits = 0u - bits;
        return static_cast<qint32>(bits);
    }

    qint64 magnitude = 0;
    for (; i < n; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // The limit is one above the largest positive value so that "-2147483648" gets through;
        // the same digits without the minus are refused below.
        if (magnitude > 2147483648LL)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<qint32>(value);
}

// Takes the text apart by the regional rules and puts it together again in the form
// std::from_chars reads, which knows no regional separator.
std::optional<double> ParseDecimalText(const QString &text, QChar decimalSeparator)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    std::string number;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        // Only a minus is passed on, since std::from_chars does not accept a leading plus.
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    std::string intDigits, fracDigits;
    while (i < n && isDigit(text[i]))
        intDigits += static_cast<char>(text[i++].unicode());
    bool separator = false;
    if (i < n && text[i] == decimalSeparator) {
        separator = true;
        ++i;
        while (i < n && isDigit(text[i]))
            fracDigits += static_cast<char>(text[i++].unicode());
    }
    // A separator alone is enough and reads as 0; a text with neither digits nor separator is
    // refused.
    if (intDigits.empty() && fracDigits.empty() && !separator)
        return std::nullopt;
    long long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        while (i < n && isDigit(text[i])) {
            // The exponent stops growing once it has nine digits, far outside the range of a
            // double, while the remaining digits are still consumed. This keeps an endless
            // exponent from overflowing. An "E" without digits leaves it at 0.
            if (exponent < 100000000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return std::nullopt;

    number += intDigits.empty() ? std::string("0") : intDigits;
    if (!fracDigits.empty())
        number += '.' + fracDigits;
    number += 'e' + std::to_string(exponent);

    long double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow of the extended range is refused.
        const std::size_t firstSignificant = intDigits.find_first_not_of('0');
        // The error does not tell too large from too small, so the decimal place of the first
        // significant digit decides. "12E5000" gives 5000 + 2 = 5002 and is refused; "0.001E-5000"
        // gives -5000 - 2 - 1 = -5003 and reads as 0.
        const long long magnitude = firstSignificant == std::string::npos
                                        ? exponent - static_cast<long long>(fracDigits.find_first_not_of('0')) - 1
                                        : exponent + static_cast<long long>(intDigits.size() - firstSignificant);
        if (magnitude > 0)
            return std::nullopt;
        return 0.0;
    }
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    const double result = static_cast<double>(value);
    // Where long double is wider than double, a value such as 1E400 is read without an error and
    // only becomes infinite in the conversion.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

QString FloatToStr(double value, const RegionalSettings &settings)
{
    QString out;
    AppendFloatText(out, value, settings);
    return out;
}

void AppendFloatText(QString &out, double value, const RegionalSettings &settings)
{
    if (std::isnan(value)) {
        out += QLatin1StringView("NAN");
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? QLatin1StringView("-INF") : QLatin1StringView("INF");
        return;
    }
    // Negative zero also compares equal to 0, so it is written without a sign.
    if (value == 0) {
        out += u'0';
        return;
    }

    // 15 significant digits: [-]d.dddddddddddddde[+-]x
    char buffer[40];
    // Rounding happens here, before the exponent is read, so a value that rounds up to the next
    // power of ten already has the right exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const char *end = result.ptr;
    const bool negative = buffer[0] == '-';
    const char *p = buffer + (negative ? 1 : 0);
    char digits[16];
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exp10 = 0;
    // std::from_chars takes a minus but no plus, so the plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
    // Trailing zeros go, but one digit must remain: 2.5 arrives as fifteen digits and leaves as
    // "25".
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const int pointPos = exp10 + 1; // value = 0.digits * 10^pointPos

    if (negative)
        out += u'-';
    auto appendDigits = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            out += QLatin1Char(digits[i]);
    };
    // Plain notation covers the values whose point falls within fifteen digits or at most three
    // zeros behind it. 1E15 has position 16 and 0.00001 has -4, so both take an exponent; 0.0001
    // has -3 and stays plain.
    if (pointPos > 15 || pointPos < -3) {
        appendDigits(0, 1);
        if (count > 1) {
            out += settings.decimalSeparator;
            appendDigits(1, count);
        }
        out += u'E';
        if (exp10 < 0)
            out += u'-';
        AppendIntText(out, std::abs(exp10));
        return;
    }
    // The point stands before all digits: 0.05 has the digit "5" and position -1, so one zero goes
    // between.
    if (pointPos <= 0) {
        out += u'0';
        out += settings.decimalSeparator;
        for (int i = 0; i < -pointPos; ++i)
            out += u'0';
        appendDigits(0, count);
        return;
    }
    // A whole number gets back the zeros trimmed above: 1200 has the digits "12" and position 4,
    // so two are added.
    if (count <= pointPos) {
        appendDigits(0, count);
        for (int i = count; i < pointPos; ++i)
            out += u'0';
        return;
    }
    appendDigits(0, pointPos);
    out += settings.decimalSeparator;
    appendDigits(pointPos, count);
}

// The date format becomes a list of pieces, while the time format is reduced to three flags,
// because its order of hour, minute and second is fixed in `appendTime`. Strings are copied, so
// the settings need not outlive the form.
DateTimeTextForm::DateTimeTextForm(const RegionalSettings &settings)
    : m_timeSeparator(settings.timeSeparator), m_am(settings.amDesignator), m_pm(settings.pmDesignator),
      m_twelveHour(settings.twelveHourClock()), m_designatorBefore(settings.designatorBeforeTime()),
      m_hourLeadingZero(settings.hourLeadingZero())
{
    const QString &f = settings.shortDateFormat;
    auto literal = [&](const QString &text) {
        // Neighbouring literals are joined in one piece; a new one starts only at the beginning or
        // after a field.
        if (m_date.empty() || m_date.back().field != 0)
            m_date.push_back({0, 0, {}});
        m_date.back().literal += text;
    };
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            // An unclosed quote runs to the end of the format. Quoted text is taken as it stands,
            // so a "/" inside it is not replaced by the separator.
            const qsizetype end = f.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? f.size() : end;
            literal(f.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower == u'd' || lower == u'm' || lower == u'y') {
            qsizetype j = i;
            while (j < f.size() && f[j].toLower() == lower)
                ++j;
            // The length of the run is kept because it selects between number, short name and full
            // name when a date is written.
            m_date.push_back({lower.unicode(), int(j - i), {}});
            i = j;
            continue;
        }
        literal(c == u'/' ? settings.dateSeparator : QString(c));
        ++i;
    }
}

void DateTimeTextForm::appendDate(QString &out, const QDate &date) const
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    for (const Piece &p : m_date) {
        const int count = p.count;
        if (p.field == 0) {
            out += p.literal;
        } else if (p.field == u'd') {
            if (count <= 2) appendPadded(out, day, count);
            else if (count == 3) out += englishNames().dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else out += englishNames().dayName(date.dayOfWeek(), QLocale::LongFormat);
        } else if (p.field == u'm') {
            if (count <= 2) appendPadded(out, month, count);
            else if (count == 3) out += englishNames().monthName(month, QLocale::ShortFormat);
            else out += englishNames().monthName(month, QLocale::LongFormat);
        } else {
            // One or two letters give the last two digits, more give at least four: 2007 is "07"
            // or "2007".
            appendPadded(out, count <= 2 ? year % 100 : year, count <= 2 ? 2 : 4);
        }
    }
}

void DateTimeTextForm::appendTime(QString &out, const QTime &time) const
{
    int hour = time.hour();
    const QString *designator = nullptr;
    if (m_twelveHour) {
        designator = hour < 12 ? &m_am : &m_pm;
        // Midnight and noon both come out as 0 and are shown as 12. The designator is chosen
        // before this, while the hour still tells them apart.
        hour %= 12;
        if (hour == 0)
            hour = 12;
        // An empty designator is left out together with its blank, though the hour stays on the
        // twelve-hour clock.
        if (designator->isEmpty())
            designator = nullptr;
    }
    const bool before = designator && m_designatorBefore;
    if (before) {
        out += *designator;
        out += u' ';
    }
    appendPadded(out, hour, m_hourLeadingZero ? 2 : 1);
    out += m_timeSeparator;
    appendPadded(out, time.minute(), 2);
    out += m_timeSeparator;
    appendPadded(out, time.second(), 2);
    if (designator && !before) {
        out += u' ';
        out += *designator;
    }
}

void DateTimeTextForm::append(QString &out, const DateTimeValue &value) const
{
    appendDate(out, value.date);
    const QTime &t = value.time;
    // Milliseconds do not count: half a second past midnight still gives the date alone.
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0) {
        out += u' ';
        appendTime(out, t);
    }
}

// Each call reads the formats anew, as do the other functions here that take settings; for many
// dates, one DateTimeTextForm kept by the caller saves that work.
void AppendDateText(QString &out, const QDate &date, const RegionalSettings &settings)
{
    DateTimeTextForm(settings).appendDate(out, date);
}

void AppendTimeText(QString &out, const QTime &time, const RegionalSettings &settings)
{
    DateTimeTextForm(settings).appendTime(out, time);
}

QString DateTimeToStr(const DateTimeValue &value, const RegionalSettings &settings)
{
    QString out;
    AppendDateTimeText(out, value, settings);
    return out;
}

void AppendDateTimeText(QString &out, const DateTimeValue &value, const RegionalSettings &settings)
{
    DateTimeTextForm(settings).append(out, value);
}
