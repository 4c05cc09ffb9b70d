#pragma once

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
} // namespace Column
