// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "recalibration/recalibration.h"

namespace kalvory {

// What a recalibration's calibration file records beyond the recalibration.
struct RecalibrationFileFacts {
  std::string_view baseText;        // the base's calibration file, as it was read
  std::string_view baseHash;        // its content hash
  std::string_view created;         // ISO 8601 with the offset: "2024-03-05T14:07:00+01:00"
  std::string_view programVersion;  // "0.2.0"
};

// The calibration file of a recalibration, in the version every reader of
// calibration files knows: the new parameters with their analysis (s, t,
// standard errors, covariance, usable range, warnings), the fit record naming
// the mode and the base's content hash, and the base's table, whose pH range
// is the new calibration's. So `--read`, the Read pH window and the history
// take it as it is. Throws CalibrationFileError when the base's text is not a
// calibration file.
std::string RecalibrationFileText(const Recalibration& recalibration,
                                  const RecalibrationFileFacts& facts);

}  // namespace kalvory
