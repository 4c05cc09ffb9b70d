/*
 * Translates a Qt locale's date and time formats into the classic tokens and answers questions
 * about the resulting time format. `fromLocale` starts from the default settings, splits each Qt
 * format into tokens and rebuilds it, replacing a default only where the locale gave something
 * usable. The three query methods search the finished long time format anew at each call, so they
 * also hold for settings filled in by hand.
 */
#include "regional/regional_settings.h"

namespace {

// Where the 12-hour designator stands in a long time format, or -1.
int ampmIndex(const QString &format)
{
    const qsizetype at = format.indexOf(QLatin1String("ampm"), 0, Qt::CaseInsensitive);
    return int(at >= 0 ? at : format.indexOf(QLatin1String("am/pm"), 0, Qt::CaseInsensitive));
}

struct Token {
    QChar letter;
    int count = 0;
    QString literal;
};

// Splits a Qt date/time format into letter runs and literal pieces (quoted text unquoted).
QList<Token> tokenize(const QString &format)
{
    QList<Token> tokens;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            const int end = format.indexOf(u'\'', i + 1);
            // An unclosed quote takes the rest of the format as its text.
            const int stop = end < 0 ? format.size() : end;
            tokens.append({QChar(), 0, format.mid(i + 1, stop - i - 1)});
            i = stop + 1;
        } else if (c.isLetter()) {
            int j = i;
            // Only the same letter in the same case continues a run, so "AP" becomes two tokens.
            while (j < format.size() && format[j] == c)
                ++j;
            tokens.append({c, j - i, {}});
            i = j;
        } else {
            tokens.append({QChar(), 0, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// The first literal that is not blank decides, cut to one character; blanks alone do not count as
// a separator.
QString firstSeparator(const QList<Token> &tokens, const QString &fallback)
{
    for (const Token &t : tokens)
        if (t.letter.isNull() && !t.literal.trimmed().isEmpty())
            return t.literal.trimmed().left(1);
    return fallback;
}

// The separator becomes its placeholder token, blanks stay bare, and other text goes into double
// quotes so that its letters are not read as date fields later.
QString quoted(const QString &literal, const QString &separator, QChar token)
{
    if (literal == separator)
        return QString(token);
    if (literal.trimmed().isEmpty())
        return literal;
    return u'"' + literal + u'"';
}

} // namespace

bool RegionalSettings::hourLeadingZero() const
{
    return longTimeFormat.contains(QLatin1String("hh"), Qt::CaseInsensitive);
}

bool RegionalSettings::twelveHourClock() const { return ampmIndex(longTimeFormat) >= 0; }

// A format with a designator but no hour counts as designator first.
bool RegionalSettings::designatorBeforeTime() const
{
    const int a = ampmIndex(longTimeFormat);
    const int h = longTimeFormat.indexOf(u'h', 0, Qt::CaseInsensitive);
    return a >= 0 && (h < 0 || a < h);
}

RegionalSettings RegionalSettings::fromLocale(const QLocale &locale)
{
    RegionalSettings s;
    if (locale.language() == QLocale::C)
        return s;

    const QList<Token> date = tokenize(locale.dateFormat(QLocale::ShortFormat));
    const QString dateSep = firstSeparator(date, s.dateSeparator);
    QString dateFormat;
    // With "d. M. yyyy" the separator is "." and the result is "d/ m/ yyyy": the blanks after the
    // dots are tokens of their own and survive.
    for (const Token &t : date) {
        if (t.letter.isNull())
            dateFormat += quoted(t.literal, dateSep, u'/');
        else if (t.letter == u'd')
            dateFormat += QString(qMin(t.count, 4), u'd');
        else if (t.letter == u'M')
            dateFormat += QString(qMin(t.count, 4), u'm');
        else if (t.letter == u'y')
            dateFormat += t.count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    }
    // Format and separator change together or not at all, since the "/" in the format means
    // nothing without its separator.
    if (dateFormat.contains(u'd') && dateFormat.contains(u'm') && dateFormat.contains(u'y')) {
        s.shortDateFormat = dateFormat;
        s.dateSeparator = dateSep;
    }

    const QString qtTime = locale.timeFormat(QLocale::LongFormat);
    const QList<Token> time = tokenize(qtTime);
    QString timeSep;
    bool hourSeen = false, minuteSeen = false;
    QString hour, designator;
    bool designatorFirst = false;
    for (const Token &t : time) {
        // Both cases of the letter give the same hour token; whether the clock has twelve hours is
        // told by the designator alone.
        if (t.letter == u'h' || t.letter == u'H') {
            hour = t.count >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
            hourSeen = true;
        } else if (t.letter == u'm') {
            minuteSeen = true;
        } else if (t.letter == u'a' || t.letter == u'A') {
            designator = QStringLiteral("AMPM");
            // The designator leads when it turns up before any hour token. The "P" that follows
            // "A" matches no branch and is dropped.
            designatorFirst = !hourSeen;
        } else if (t.letter.isNull() && hourSeen && !minuteSeen && timeSep.isEmpty()
                   && !t.literal.trimmed().isEmpty()) {
            timeSep = t.literal.trimmed().left(1);
        }
    }
    if (hourSeen && minuteSeen) {
        if (!timeSep.isEmpty())
            s.timeSeparator = timeSep;
        // Minutes are "nn" because "m" is the month in the classic tokens. Seconds are written
        // whatever the locale has: "h:mm:ss AP t" becomes "h:nn:ss AMPM".
        const QString clock = hour + QStringLiteral(":nn:ss");
        s.longTimeFormat = designator.isEmpty() ? clock
                           : designatorFirst    ? designator + u' ' + clock
                                                : clock + u' ' + designator;
    }
    if (!locale.amText().isEmpty())
        s.amDesignator = locale.amText();
    if (!locale.pmText().isEmpty())
        s.pmDesignator = locale.pmText();
    const QString dec = locale.decimalPoint();
    // The field holds a single UTF-16 unit, so a longer decimal point leaves the default in place.
    if (dec.size() == 1)
        s.decimalSeparator = dec[0];
    return s;
}
