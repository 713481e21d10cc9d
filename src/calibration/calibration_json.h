// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "calibration/calibration_file.h"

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

// A table point holds at most this many numbers: [pH, raw] in a file of
// version 1, [temperature, pH, raw] in one of version 2.
inline constexpr std::size_t kMaxPointColumns = 3;

struct CalibrationJson {
  // The root as read, holding only the members a calibration is made of (the
  // format, version and kind, "model.terms", "params",
  // "calibration_temperature", the analysis's statistics, a temperature
  // calibration's "temperature" object, a recalibration's "derivation") and
  // the "table", its "points" an empty array, as the derivation's "buffers":
  // see below.
  nlohmann::json root;
  // The table's points: how many, whether each was a list of as many numbers
  // as the first (2 or 3), and the lowest and highest number in each column.
  std::size_t points = 0;
  std::size_t pointColumns = 0;
  bool pointsAreRows = true;
  std::array<double, kMaxPointColumns> low{};
  std::array<double, kMaxPointColumns> high{};
  // A recalibration's buffers ("derivation.buffers"), read one by one as
  // they go by rather than kept in the root: each item as a buffer, and the
  // number (from 1) of the first that is not an object of "ph" and "raw"
  // numbers and "temperature" a number or null; 0 when there is none.
  std::vector<DerivationBuffer> derivationBuffers;
  std::size_t badDerivationBuffer = 0;
};

// Parses the text. Throws CalibrationFileError (calibration_file.h) for text
// that is not JSON, nests deeper than kMaxJsonDepth or has an object or array
// of more than kMaxJsonMembers members, each with a sentence that quotes no
// more than a short piece of the text.
CalibrationJson ParseCalibrationJson(std::string_view text);

}  // namespace kalvory
