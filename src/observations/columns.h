#pragma once

#include <QString>

#include <array>
#include <initializer_list>

// Positions of the observation table's columns, in one place. Positions 0 to 14 are the result
// layout every search reads; the sky columns follow.
namespace Column {
constexpr int Key = 0;
constexpr int SeqNo = 1;
constexpr int DateTime = 2;
constexpr int Colour = 3;
constexpr int Magnitude = 4;
constexpr int StartX = 5;
constexpr int StartY = 6;
constexpr int EndX = 7;
constexpr int EndY = 8;
constexpr int Trail = 9;
constexpr int ShowerName = 10;
constexpr int Stored = 11;
constexpr int Extra = 12;
constexpr int Comment = 13;
constexpr int PersianDate = 14;
constexpr int StartRa = 15;
constexpr int StartDec = 16;
constexpr int EndRa = 17;
constexpr int EndDec = 18;
constexpr int Projection = 19;
constexpr int Observer = 20;
constexpr int Session = 21;
constexpr int Duration = 22; // seconds the meteor was seen, when timed
} // namespace Column

// The stored names of the observation table's columns, by position.
inline constexpr std::array<const char *, 23> ColumnNames{
    "ob_id",          "ob_no",          "ob_datetime",     "ob_color",     "ob_mag",         "ob_start_px",
    "ob_start_py",    "ob_end_px",      "ob_end_py",       "ob_tail",      "ob_starshowname", "ob_stored",
    "ob_extra",       "ob_comment",     "ob_persiandate",  "ob_start_ra",  "ob_start_dec",   "ob_end_ra",
    "ob_end_dec",     "ob_projection",  "ob_observer",     "ob_session",     "ob_duration"};

// The stored name of one column.
inline QLatin1String ColumnName(int position) { return QLatin1String(ColumnNames[std::size_t(position)]); }

// The names of those columns, comma-separated, each after the prefix (a table alias and a dot).
inline QString ColumnList(std::initializer_list<int> positions, const char *prefix = "")
{
    QString list;
    for (int position : positions) {
        if (!list.isEmpty())
            list += QLatin1String(", ");
        list += QLatin1String(prefix) + QLatin1String(ColumnNames[std::size_t(position)]);
    }
    return list;
}

// Positions 0 to 14, the result layout of every search.
inline QString ResultColumnList(const char *prefix = "")
{
    using namespace Column;
    return ColumnList({Key, SeqNo, DateTime, Colour, Magnitude, StartX, StartY, EndX, EndY, Trail, ShowerName, Stored,
                       Extra, Comment, PersianDate},
                      prefix);
}
