// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "recalibration/recalibration.h"

namespace kalvory {

// What a recalibration's calibration file records beyond the recalibration.
struct RecalibrationFileFacts {
  std::string_view baseText;        // the base's calibration file, as it was read
  std::string_view baseHash;        // its content hash (history/content_hash.h)
  std::string_view created;         // ISO 8601 with the offset: "2024-03-05T14:07:00+01:00"
  std::string_view programVersion;  // "0.2.0"
};

// The calibration file of a recalibration: version 2, kind "recalibration"
// (calibration/calibration_file.h). It holds the new calibration as its
// base's kind holds one: a plain one with its parameters and analysis (s, t,
// standard errors, covariance, usable range, warnings), one over temperatures
// with its lines in T and their joint covariance; its derivation (the base's
// content hash, the mode, the parameters it moved, each buffer's pH, raw
// value and temperature); and the base's table, whose pH range (and
// temperatures) are the new calibration's. `--read`, the Read pH window and
// the history take it as any calibration file. Throws CalibrationFileError
// when the base's text is not a calibration file.
std::string RecalibrationFileText(const Recalibration& recalibration,
                                  const RecalibrationFileFacts& facts);

}  // namespace kalvory
