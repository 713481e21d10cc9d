// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/history_command.h"

namespace kalvory {

// Standard input as it arrives: fills the front of the buffer with what is
// available (waiting only until something is) and returns how many bytes,
// 0 at the end of the input, -1 when it cannot be read.
using InputSource = std::function<std::ptrdiff_t(std::span<char> buffer)>;

// Reads the raw values of line.rawValues, or when there are none those of
// `input` (numbers separated by blanks, tabs, commas or line ends, read in pieces
// as they arrive), as pH with the calibration file line.calibrationToRead,
// and prints one line for each: text "RAW<TAB>pH<TAB>±U95" with the flags,
// or the reason the value has no pH; with --json one object. The first value
// that is not a number stops the reading: the lines of the values before it
// stay printed, and `err` names the value and its position. Returns
// kExitDone when every value was read (flagged or not), kExitRefused for a
// calibration file that cannot be used or a value that is no number, and
// kExitFailure otherwise (input or output that fails). With
// `flushEachLine` (a terminal) each line is shown at once; otherwise the
// output is written in large blocks.
// The calibration may also be "history:N" or "sensor:ID" of the history that
// `history` places (ReadNamedCalibration).
int RunRead(const CommandLine& line, const InputSource& input, bool flushEachLine,
            std::ostream& out, std::ostream& err, const HistoryEnvironment& history = {});

}  // namespace kalvory
