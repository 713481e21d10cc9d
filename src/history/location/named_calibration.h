// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calibration/ph_calibration.h"
#include "calibration/ph_reader.h"
#include "history/entry.h"
#include "history/location/history_place.h"

namespace kalvory {

// A calibration and where it came from, resolved once for every front end:
// a calibration file's path, "history:N" (entry N of the history in use) or
// "sensor:ID" (the sensor's latest active calibration there). A file whose
// name starts so is named with a folder in front: "./history:3".
struct NamedCalibration {
  std::string text;            // the calibration file's text, byte for byte
  std::string name;            // as messages name it: the path in quotes, or "entry 3 of <history>"
  std::optional<Entry> entry;  // the history's entry, for the last two
  std::optional<std::string> path;  // the file's, for the first
};

struct NamedCalibrationRead {
  std::optional<NamedCalibration> calibration;
  std::string error;    // a sentence that names the culprit, when there is none
  bool failed = false;  // the history itself failed; else the name was refused
};

// Whether the argument names a calibration of the history rather than a file.
bool NamesHistoryCalibration(std::string_view argument);

// Reads the calibration file at `path`, whatever its name: refused when it
// cannot be read ("Cannot read the calibration file "PATH": REASON.").
NamedCalibrationRead ReadCalibrationFileAt(const std::string& path);

// Reads the calibration that `argument` names. `place` is the history in use
// (ResolveHistoryPlace), none when there is no place for one; it is opened
// only for a name of the history, and never made. Refused: a file that
// cannot be read, an entry number that is no whole number above 0, no such
// entry, a sensor without an active calibration, no history.
NamedCalibrationRead ReadNamedCalibration(std::string_view argument,
                                          const std::optional<HistoryPlace>& place);

// The calibration the text holds. Throws CalibrationFileError with the name in
// front, as LoadCalibrationFile does for a file.
Calibration ParseNamedCalibration(const NamedCalibration& named);

struct NamedReaderRead {
  std::optional<PhReader> reader;
  std::string error;  // a sentence that names the culprit, when there is none
  bool failed = false;
};

// The reader of the calibration that `argument` names, as `--read` and
// `--convert` read with it: ReadNamedCalibration's refusals, a damaged file,
// or a calibration that cannot read ("the calibration file ARGUMENT cannot be
// used: ...").
NamedReaderRead OpenNamedReader(std::string_view argument,
                                const std::optional<HistoryPlace>& place);

}  // namespace kalvory
