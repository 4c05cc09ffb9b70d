/*
 * Reads star names as the outlines file spells them, a constellation code followed by a
 * designation or else a proper name, and finds the constellation and the Greek letter in them. The
 * lookups scan constant tables, ignoring case, and answer with an empty string when nothing
 * matches. Recognising the leading code is the common first step: the star lookup falls back on
 * the proper names without it, and the letter lookup gives up.
 */
#include "sky/constellations.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace {

// The 88 constellations of the IAU.
const std::array<std::pair<const char *, const char *>, 88> Names{{
    {"And", "Andromeda"},       {"Ant", "Antlia"},          {"Aps", "Apus"},
    {"Aqr", "Aquarius"},        {"Aql", "Aquila"},          {"Ara", "Ara"},
    {"Ari", "Aries"},           {"Aur", "Auriga"},          {"Boo", "Bo\u00F6tes"},
    {"Cae", "Caelum"},          {"Cam", "Camelopardalis"},  {"Cnc", "Cancer"},
    {"CVn", "Canes Venatici"},  {"CMa", "Canis Major"},     {"CMi", "Canis Minor"},
    {"Cap", "Capricornus"},     {"Car", "Carina"},          {"Cas", "Cassiopeia"},
    {"Cen", "Centaurus"},       {"Cep", "Cepheus"},         {"Cet", "Cetus"},
    {"Cha", "Chamaeleon"},      {"Cir", "Circinus"},        {"Col", "Columba"},
    {"Com", "Coma Berenices"},  {"CrA", "Corona Australis"}, {"CrB", "Corona Borealis"},
    {"Crv", "Corvus"},          {"Crt", "Crater"},          {"Cru", "Crux"},
    {"Cyg", "Cygnus"},          {"Del", "Delphinus"},       {"Dor", "Dorado"},
    {"Dra", "Draco"},           {"Equ", "Equuleus"},        {"Eri", "Eridanus"},
    {"For", "Fornax"},          {"Gem", "Gemini"},          {"Gru", "Grus"},
    {"Her", "Hercules"},        {"Hor", "Horologium"},      {"Hya", "Hydra"},
    {"Hyi", "Hydrus"},          {"Ind", "Indus"},           {"Lac", "Lacerta"},
    {"Leo", "Leo"},             {"LMi", "Leo Minor"},       {"Lep", "Lepus"},
    {"Lib", "Libra"},           {"Lup", "Lupus"},           {"Lyn", "Lynx"},
    {"Lyr", "Lyra"},            {"Men", "Mensa"},           {"Mic", "Microscopium"},
    {"Mon", "Monoceros"},       {"Mus", "Musca"},           {"Nor", "Norma"},
    {"Oct", "Octans"},          {"Oph", "Ophiuchus"},       {"Ori", "Orion"},
    {"Pav", "Pavo"},            {"Peg", "Pegasus"},         {"Per", "Perseus"},
    {"Phe", "Phoenix"},         {"Pic", "Pictor"},          {"Psc", "Pisces"},
    {"PsA", "Piscis Austrinus"}, {"Pup", "Puppis"},         {"Pyx", "Pyxis"},
    {"Ret", "Reticulum"},       {"Sge", "Sagitta"},         {"Sgr", "Sagittarius"},
    {"Sco", "Scorpius"},        {"Scl", "Sculptor"},        {"Sct", "Scutum"},
    {"Ser", "Serpens"},         {"Sex", "Sextans"},         {"Tau", "Taurus"},
    {"Tel", "Telescopium"},     {"Tri", "Triangulum"},      {"TrA", "Triangulum Australe"},
    {"Tuc", "Tucana"},          {"UMa", "Ursa Major"},      {"UMi", "Ursa Minor"},
    {"Vel", "Vela"},            {"Vir", "Virgo"},           {"Vol", "Volans"},
    {"Vul", "Vulpecula"},
}};

// Each symbol fits a single UTF-16 unit, so one QChar holds it. No two names share their first six
// letters, which lets a name cut to six still pick one row.
const std::array<std::pair<const char *, char16_t>, 24> Letters{{
    {"Alpha", u'\u03B1'},   {"Beta", u'\u03B2'},  {"Gamma", u'\u03B3'}, {"Delta", u'\u03B4'},
    {"Epsilon", u'\u03B5'}, {"Zeta", u'\u03B6'},  {"Eta", u'\u03B7'},   {"Theta", u'\u03B8'},
    {"Iota", u'\u03B9'},    {"Kappa", u'\u03BA'}, {"Lambda", u'\u03BB'}, {"Mu", u'\u03BC'},
    {"Nu", u'\u03BD'},      {"Xi", u'\u03BE'},    {"Omicron", u'\u03BF'}, {"Pi", u'\u03C0'},
    {"Rho", u'\u03C1'},     {"Sigma", u'\u03C3'}, {"Tau", u'\u03C4'},   {"Upsilon", u'\u03C5'},
    {"Phi", u'\u03C6'},     {"Chi", u'\u03C7'},   {"Psi", u'\u03C8'},   {"Omega", u'\u03C9'},
}};

// The constellations of the proper names the outlines file uses for its stars.
const std::array<std::pair<const char *, const char *>, 96> ProperNames{{
    {"Achernar", "Eri"}, {"Acrux", "Cru"}, {"Adara", "CMa"}, {"Albireo", "Cyg"}, {"Aldebaran", "Tau"},
    {"Alderamin", "Cep"}, {"Algenib", "Peg"}, {"Algol", "Per"}, {"Alioth", "UMa"}, {"Alnath", "Tau"},
    {"Alphecca", "CrB"}, {"Alpheratz", "And"}, {"Alphirk", "Cep"}, {"Alrai", "Cep"}, {"Altair", "Aql"},
    {"Alwaid", "Dra"}, {"Antares", "Sco"}, {"Arcturus", "Boo"}, {"Baten", "Cet"}, {"Bellatrix", "Ori"},
    {"Benetnasch", "UMa"}, {"Betelgeuse", "Ori"}, {"Canopus", "Car"}, {"Capella", "Aur"}, {"Caph", "Cas"},
    {"Castor", "Gem"}, {"Cursa", "Eri"}, {"Deneb", "Cyg"}, {"Deneb Algiedi", "Cap"}, {"Denebola", "Leo"},
    {"Diphda", "Cet"}, {"Dubhe", "UMa"}, {"Eniph", "Peg"}, {"Fomalhaut", "PsA"}, {"Gomeisa", "CMi"},
    {"Hadar (Agena)", "Cen"}, {"Hamal", "Ari"}, {"Homam", "Peg"}, {"Kaitain", "Cet"}, {"Kaus Australis", "Sgr"},
    {"Kelb al Rai", "Oph"}, {"Kocab", "UMi"}, {"Kornephoros", "Her"}, {"MEbsuta", "Gem"}, {"Markab", "Peg"},
    {"Megrez", "UMa"}, {"Mekab", "Cet"}, {"Menkalinan", "Aur"}, {"Merak", "UMa"}, {"Mira", "Cet"},
    {"Mirach", "And"}, {"Mirfak", "Per"}, {"Mirzam", "CMa"}, {"Mizar", "UMa"}, {"Muphrid", "Boo"},
    {"Nekkar", "Boo"}, {"Phakt", "Col"}, {"Phecda", "UMa"}, {"Polaris", "UMi"}, {"Pollux", "Gem"},
    {"Procyon", "CMi"}, {"Pulcherrima", "Boo"}, {"Rastaban", "Dra"}, {"Regulus", "Leo"}, {"Rigel", "Ori"},
    {"Rigil Kentaurus", "Cen"}, {"Rotanev", "Del"}, {"Sadachbia", "Aqr"}, {"Sadalmelik", "Aqr"}, {"Sadalsud", "Aqr"},
    {"Schedar", "Cas"}, {"Shaula", "Sco"}, {"Sheliak", "Lyr"}, {"Sheratan", "Ari"}, {"Sirius", "CMa"},
    {"Spica", "Vir"}, {"Sulaphat", "Lyr"}, {"Svalocin", "Del"}, {"Talitha", "UMa"}, {"Tarazed", "Aql"},
    {"Thuban", "Dra"}, {"Unukalhay", "Ser"}, {"Vega", "Lyr"}, {"Vindemiatrix", "Vir"}, {"Wasat", "Gem"},
    {"Zaurak", "Eri"}, {"Zawijah", "Vir"}, {"Zozca", "Leo"}, {"Zuben el Chamali", "Lib"}, {"Elnath", "Tau"},
    {"Enif", "Peg"}, {"Zosma", "Leo"}, {"Menkar", "Cet"}, {"Mebsuta", "Gem"}, {"Errai", "Cep"},
    {"Ras Alhague", "Oph"},
}};

// Indexed by the digit itself. A table is needed because the superscripts 1, 2 and 3 lie outside
// the Unicode run that holds the others, so adding the digit to a base character would go wrong
// for them.
const char16_t Superscripts[] = u"\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079";

} // namespace

QString ConstellationName(const QString &code)
{
    // The codes are plain ASCII and compare as Latin-1, but the names must be decoded as UTF-8 for
    // the accented letter in Boötes.
    for (const auto &[abbreviation, name] : Names)
        if (code.compare(QLatin1String(abbreviation), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(name);
    return {};
}

// Gives the code that opens a name such as "Ori Alpha-58", here "Ori". A code standing alone does
// not count, since a designation has to follow it.
QString ConstellationCodeOf(const QString &outlineName)
{
    const QString first = outlineName.trimmed().section(u' ', 0, 0);
    const QString rest = outlineName.trimmed().section(u' ', 1);
    // ConstellationName serves as the membership test: no name in the table is empty, so an empty
    // answer means the first word is no code. An empty input ends here too.
    if (rest.isEmpty() || ConstellationName(first).isEmpty())
        return {};
    // Searches again to return the table's own capitals, so "ORI Alpha" also gives "Ori" and
    // callers can compare codes exactly.
    for (const auto &[abbreviation, name] : Names)
        if (first.compare(QLatin1String(abbreviation), Qt::CaseInsensitive) == 0)
            return QLatin1String(abbreviation);
    return {};
}

QString ConstellationOfStar(const QString &outlineName)
{
    // Names of several words such as "Deneb Algiedi" get past this test because their first word
    // is no constellation code.
    if (const QString code = ConstellationCodeOf(outlineName); !code.isEmpty())
        return code;
    // The whole name has to match, down to the brackets in "Hadar (Agena)"; a part of it finds
    // nothing.
    for (const auto &[name, code] : ProperNames)
        if (outlineName.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QLatin1String(code);
    return {};
}

// Gives the Greek letter of a designation with its number raised: "Ori Pi3-1" becomes π³. Proper
// names have no code in front and give an empty string, even for stars that do have a letter.
QString BayerLetterOf(const QString &outlineName)
{
    if (ConstellationCodeOf(outlineName).isEmpty())
        return {};
    // "Gamma1-57": the letter's name (cut to six letters in the outlines file), a superscript
    // number, a Flamsteed number after the dash.
    QString word = outlineName.trimmed().section(u' ', 1).section(u'-', 0, 0);
    // Digits come off the end of the word one at a time, so each is put in front of those already
    // taken to keep their order: "12" is read as 2, then 1, and stored as "12".
    QString digits;
    while (!word.isEmpty() && word.back().isDigit()) {
        digits.prepend(word.back());
        word.chop(1);
    }
    // A designation that is only a number, such as "Cyg 61", has nothing left once its digits are
    // gone, so it has no letter.
    if (word.isEmpty())
        return {};
    for (const auto &[name, letter] : Letters) {
        // Prefixes count from six letters on, so "Epsilo" finds Epsilon. Shorter words must match
        // in full, because a mere "P" would fit Pi, Phi and Psi and take whichever row came first.
        const QString full = QLatin1String(name);
        const bool same = word.compare(full, Qt::CaseInsensitive) == 0
                          || (word.size() >= 6 && full.startsWith(word, Qt::CaseInsensitive));
        if (!same)
            continue;
        QString text{QChar(letter)};
        // Only characters that passed isDigit were collected, so digitValue lies between 0 and 9
        // and the index stays within the table.
        for (QChar d : digits)
            text += QChar(Superscripts[d.digitValue()]);
        return text;
    }
    // Reached by designations that spell no Greek letter, such as a single Latin one.
    return {};
}
