// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "calibration/ph_calibration.h"
#include "history/entry.h"

namespace kalvory {

// What the Recalibrate window recalibrates: a calibration file's text, as it
// was read, and where it came from.
struct RecalibrationBase {
  std::string name;      // as the window names it: "the last fit", "p02.json", "entry 3 of S1"
  std::string fileText;  // the calibration file, byte for byte
  std::string hash;      // its content hash, which the recalibration's file records
  Calibration calibration;
  std::optional<std::string> path;  // the file it was opened from, which Save must not replace
  std::optional<EntryId> entry;     // the history entry it came from
  std::string sensor;               // that entry's sensor
  bool lastFit = false;             // the last fit of the calibration window
};

// A base from a calibration file's text. Throws CalibrationFileError when the
// text is not a calibration file (ParseCalibrationFile's reasons).
RecalibrationBase BaseOfText(std::string name, std::string fileText);

// A base from the file at `path`, named by its file name. Throws
// CalibrationFileError naming the file, as LoadCalibrationFile does, also when
// it cannot be read.
RecalibrationBase BaseOfFile(const std::string& path, std::string name);

}  // namespace kalvory
