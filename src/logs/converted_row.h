// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "calibration/ph_reader.h"
#include "logs/time_stamp.h"

namespace kalvory {

// One row's raw value read as pH.
struct RowReading {
  PhReading reading;
  // The row's temperature lies outside the temperatures the calibration
  // covers (only a calibration with a temperature model sets it).
  bool temperatureExtrapolated = false;
};

// Reads one row: its raw value at its temperature, none when the log has no
// temperature column or the row's cell is empty, NaN when the cell cannot be
// read. A reader that needs the temperature answers NaN with
// kReasonTemperatureNotANumber, and the converter makes the row a bad row;
// another keeps the row. Called once per row, in the order of the log.
using RowReader = std::function<RowReading(double raw, std::optional<double> temperature)>;

// A calibration without a temperature model reads every row at its own
// temperature: the row's temperature is written out but changes nothing,
// unless the calibration records the temperature it was made at. Then a row
// more than `maxDifference` °C from it is flagged temperature-differs, and a
// row whose temperature cannot be read temperature-unknown.
RowReader ReadIgnoringTemperature(PhReader reader,
                                  double maxDifference = kDefaultMaxTemperatureDifference);

// A calibration over temperatures reads each row at its own temperature, or
// every row at `fixedTemperature` when one is given. A row without a
// temperature reads no pH (kReasonTemperatureNeeded).
RowReader ReadAtRowTemperature(PhReader reader, std::optional<double> fixedTemperature);

// The row reader a calibration converts with: at each row's temperature (or
// `fixedTemperature`) when it has a temperature model, else ignoring it. The
// command line and the window choose by this one rule.
RowReader RowReaderFor(PhReader reader, std::optional<double> fixedTemperature,
                       double maxDifference = kDefaultMaxTemperatureDifference);

// A row of the log that was read: its line number in the log, its time in
// UTC, its raw value and temperature, and the reading. A reading without a pH
// carries its reason.
struct ConvertedRow {
  std::uint64_t line = 0;
  StampTime time;
  double raw = 0.0;
  std::optional<double> temperature;
  RowReading reading;
};

// The row's flags joined by ";": "extrapolated", "outside-usable-range",
// "temperature-extrapolated", "temperature-differs", "temperature-unknown";
// empty for a row without a pH.
void AppendFlags(const RowReading& reading, std::string& out);

// Where a conversion's rows go, in the order of the log.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Row(const ConvertedRow& row) = 0;
};

}  // namespace kalvory
