// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/entry.h"

namespace kalvory {

// A calibration file to add to a sensor's history, with what the history
// records beside it. The file's text is taken as it is in memory: from a file
// that was read, or from a fit that has just written it.
struct CalibrationToAdd {
  std::string_view fileText;
  std::string sensor;
  UtcTime created;
  std::optional<std::string> operatorName;  // none or empty: not recorded
  std::optional<std::string> note;          // none or empty: not recorded
  // A recalibration: derived from an earlier calibration, the entry `base`
  // when that is in the history (none for a base from elsewhere).
  bool recalibration = false;
  std::optional<EntryId> base;
  // How the front end names the base in a refusal: "entry 3 of S1", "the
  // base \"p02.json\"".
  std::string baseName = "its base";
};

// The entry the history records for a calibration file:
// - its kind: a recalibration when the caller says so (with its base) or the
//   file is of kind "recalibration" (then with the caller's base, if any),
//   else a file of kind "temperature" a temperature calibration, whose parameters
//   and standard errors below are those at its reference temperature, and
//   every file of version 1 a full calibration;
// - for the sigmoid model, its "params" and as standard errors the square
//   roots of its covariance's diagonal (each absent when the file has no
//   covariance, or a variance that is not a positive number); for another
//   model neither, as the history's drift and flags concern the sigmoid;
// - its content hash and its text, byte for byte.
// Throws HistoryError (Refused) naming the culprit when the sensor's name, the
// operator's name or the note breaks the rules of entry_fields.h, and
// CalibrationFileError when the text is not a calibration file this program
// can read (its message does not name the file, which the caller knows).
NewEntry DescribeCalibration(const CalibrationToAdd& calibration);

}  // namespace kalvory
