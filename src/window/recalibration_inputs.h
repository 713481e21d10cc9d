// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/ph_calibration.h"
#include "history/entry.h"
#include "recalibration/recalibration.h"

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

// A buffer as typed in the window's table: pH, raw value and temperature.
using BufferCells = std::array<std::string, 3>;

struct BufferRowsRead {
  std::optional<std::vector<Buffer>> buffers;
  std::string error;  // a sentence naming the row and the cell, when there are none
};

// The buffers of the table's rows. A row whose cells are all blank is
// skipped; any other row needs a number (ParseDecimal, as the command line's
// buffer tables) in pH and raw, and, with `withTemperature`, in temperature.
// Without it the temperature cells are not read.
BufferRowsRead ReadBufferRows(const std::vector<BufferCells>& rows, bool withTemperature);

// Text pasted into the table, as a spreadsheet copies it: one row per line,
// its cells separated by tabs or runs of blanks. Blank lines are dropped, and
// so is a line without any number, the header of a copied table.
std::vector<std::vector<std::string>> PastedRows(std::string_view text);

}  // namespace kalvory
