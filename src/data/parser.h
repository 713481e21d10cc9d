// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "base/fit_state.h"

namespace kalvory {

// The message the window shows when a parse leaves fewer than kMinFitPoints
// points, instead of plotting them.
inline constexpr std::string_view kNoSignificantDataMessage = "No significant data";
inline constexpr int kMinFitPoints = 4;

// The tolerant parser of the data table (the parse half of LoadDataTable).
//
// It re-creates state.XData and state.YData with the single slot 0 (0.0), sets
// state.NData to 0, and then reads the lines of the text in order:
// - a line that is empty once trimmed and its tabs and commas turned to blanks
//   is dropped;
// - every other line is kept in the returned text as SeparatorsToSpaces made
//   it (runs of blanks survive), followed by CR LF;
// - a line whose first two fields are numeric adds a point from them; further
//   fields are ignored;
// - a line of one numeric field adds a point with that value as y and the new
//   point count divided by 100 as x (0.01, 0.02, ...);
// - any other line (a header, a comment, a non-numeric field) adds nothing.
// When the raw first line contains "NIST" (exact case), every point is read
// with its columns swapped: the first field is y, the second x.
//
// Returns the new text of the data box: the empty string when no line is kept.
// The points are at indices 1..NData. Showing kNoSignificantDataMessage or
// plotting is the caller's part.
std::string ParseDataTable(std::string_view text, FitState& state);

}  // namespace kalvory
