/*
 * Turns an observing period's typed values into numbers and judges numbers already held, both
 * against the same range table. ReadPeriodValues parses each text through one helper that throws
 * on the first refusal, while PeriodValuesProblem returns its reason as text, empty when nothing
 * is wrong. Both also insist that a field's RA and Dec are either both given or both absent.
 */
#include "observations/period_rules.h"

#include "common/errors.h"

#include <cmath>

QString PeriodValueRange::text() const
{
    return QStringLiteral("from %1 to %2%3").arg(low).arg(highIncluded ? QString() : QStringLiteral("below ")).arg(high);
}

namespace {

// Blank text yields `unset` without a range check, so the caller's default has to be acceptable by
// itself.
double number(const PeriodValueRange &range, const QString &text, double unset)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return unset;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw VellumError(QStringLiteral("%1 \"%2\" is no number (a decimal point, please)").arg(QLatin1String(range.name), t));
    if (!range.holds(v))
        throw VellumError(QStringLiteral("%1 %2 is outside its range: %3").arg(QLatin1String(range.name), t, range.text()));
    return v;
}

} // namespace

void ReadPeriodValues(ObservingPeriod &period, const PeriodTexts &texts)
{
    // Work goes into a copy that is assigned back only at the end, so a throw part-way leaves the
    // caller's period untouched.
    ObservingPeriod p = period;
    p.teff = number(PeriodRange::Teff, texts.teff, 0);
    p.lm = number(PeriodRange::Lm, texts.lm, 0);
    const QString f = texts.f.trimmed();
    // The percentage is checked against its own range before conversion: "100%" is refused because
    // that range excludes its top, and a lone "%" counts as 0 percent.
    if (f.endsWith(u'%'))
        p.f = ObservingPeriod::factorForObscured(number(PeriodRange::Obscured, f.chopped(1), 0));
    else
        p.f = number(PeriodRange::F, f, 1);
    if (texts.fieldRa.trimmed().isEmpty() != texts.fieldDec.trimmed().isEmpty())
        throw VellumError(QStringLiteral("the field's RA and Dec go together"));
    if (texts.fieldRa.trimmed().isEmpty()) {
        p.fieldRa.reset();
        p.fieldDec.reset();
    } else {
        p.fieldRa = number(PeriodRange::FieldRa, texts.fieldRa, 0);
        p.fieldDec = number(PeriodRange::FieldDec, texts.fieldDec, 0);
    }
    period = p;
}

QString PeriodValuesProblem(const ObservingPeriod &p)
{
    const struct {
        const PeriodValueRange &range;
        double value;
    } values[] = {{PeriodRange::Teff, p.teff}, {PeriodRange::Lm, p.lm}, {PeriodRange::F, p.f}};
    // A NaN is reported too, since it fails the comparisons in holds().
    for (const auto &v : values)
        if (!v.range.holds(v.value))
            return QStringLiteral("%1 %2 is outside its range: %3").arg(QLatin1String(v.range.name)).arg(v.value).arg(v.range.text());
    if (p.fieldRa.has_value() != p.fieldDec.has_value())
        return QStringLiteral("the field's RA and Dec go together");
    if (p.fieldRa && !PeriodRange::FieldRa.holds(*p.fieldRa))
        return QStringLiteral("field RA %1 is outside its range: %2").arg(*p.fieldRa).arg(PeriodRange::FieldRa.text());
    if (p.fieldDec && !PeriodRange::FieldDec.holds(*p.fieldDec))
        return QStringLiteral("field Dec %1 is outside its range: %2").arg(*p.fieldDec).arg(PeriodRange::FieldDec.text());
    return {};
}
