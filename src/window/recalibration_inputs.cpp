// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/recalibration_inputs.h"

#include <utility>

#include "calibration/calibration_file.h"
#include "history/content_hash.h"
#include "history/location/named_calibration.h"

namespace kalvory {

RecalibrationBase BaseOfText(std::string name, std::string fileText) {
  RecalibrationBase base;
  base.name = std::move(name);
  base.fileText = std::move(fileText);
  // Parsed first, so a file that cannot be parsed throws before any base is returned. No path is
  // set, which is what distinguishes a base from text.
  base.calibration = ParseCalibrationFile(base.fileText);
  base.hash = ContentHash(base.fileText);
  return base;
}

RecalibrationBase BaseOfFile(const std::string& path, std::string name) {
  NamedCalibrationRead read = ReadCalibrationFileAt(path);
  // A failed read becomes a CalibrationFileError carrying the read's error.
  if (!read.calibration) throw CalibrationFileError(read.error);
  // Parsed as the command line parses a named file, its errors naming it.
  const Calibration calibration = ParseNamedCalibration(*read.calibration);
  RecalibrationBase base;
  base.name = std::move(name);
  base.fileText = std::move(read.calibration->text);
  base.calibration = calibration;
  base.hash = ContentHash(base.fileText);
  // The path is kept so a save can refuse to write over the base file.
  base.path = path;
  return base;
}

}  // namespace kalvory
