// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace kalvory {

// The JSON of a calibration file read as untrusted input: in time linear in
// its size, in memory a small multiple of what reading pH needs, and never
// deeper than a few levels. Only the members that the reader uses are kept;
// the table's points are folded into their pH range as they go by.

// The format nests four levels ({"analysis": {"covariance": [[...]]}}); a
// hand-edited file gets twice that.
inline constexpr int kMaxJsonDepth = 8;
// Members of one object or array: far beyond a table of ten thousand points.
inline constexpr std::size_t kMaxJsonMembers = 1000000;

struct CalibrationJson {
  // The root as read, holding only "format", "version", "model.terms",
  // "params", "table" (its "points" an empty array: see below) and the
  // analysis's "residual_sd", "t_975", "covariance" and "usable_range".
  nlohmann::json root;
  // The table's points: how many, whether each was a pair of numbers, and
  // the lowest and highest pH among them.
  std::size_t points = 0;
  bool pointsArePairs = true;
  double phMin = 0.0;
  double phMax = 0.0;
};

// Parses the text. Throws CalibrationFileError (calibration_file.h) for text
// that is not JSON, nests deeper than kMaxJsonDepth or has an object or array
// of more than kMaxJsonMembers members, each with a sentence that quotes no
// more than a short piece of the text.
CalibrationJson ParseCalibrationJson(std::string_view text);

}  // namespace kalvory
