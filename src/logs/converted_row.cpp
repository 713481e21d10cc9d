// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/converted_row.h"

#include <cmath>
#include <utility>

#include "calibration/reading_text.h"

namespace kalvory {

// An absent temperature reads the raw value alone; a present one, NaN included, goes to the reader
// with maxDifference, so this path returns no reason of its own for a row's temperature.
RowReader ReadIgnoringTemperature(PhReader reader, double maxDifference) {
  return [reader = std::move(reader), maxDifference](double raw,
                                                     std::optional<double> temperature) {
    if (!temperature) return RowReading{reader.Read(raw)};
    return RowReading{reader.Read(raw, {.celsius = *temperature, .maxDifference = maxDifference})};
  };
}

RowReader ReadAtRowTemperature(PhReader reader, std::optional<double> fixedTemperature) {
  return [reader = std::move(reader), fixedTemperature](double raw,
                                                        std::optional<double> temperature) {
    // A cell that cannot be read stays a bad row, whatever temperature is used.
    if (temperature && std::isnan(*temperature)) {
      return RowReading{{.reason = kReasonTemperatureNotANumber}};
    }
    // The fixed temperature replaces every row's own, empty cells included, but only after the NaN
    // check above.
    if (fixedTemperature) temperature = fixedTemperature;
    if (!temperature) return RowReading{reader.Read(raw)};
    const PhReading reading = reader.Read(raw, {.celsius = *temperature});
    // Only this path copies temperatureExtrapolated from the reading; ReadIgnoringTemperature
    // leaves it false.
    return RowReading{reading, reading.temperatureExtrapolated};
  };
}

RowReader RowReaderFor(PhReader reader, std::optional<double> fixedTemperature,
                       double maxDifference) {
  // The choice rests on NeedsTemperature alone: fixedTemperature is dropped for other readers,
  // maxDifference for readers that need a temperature.
  if (reader.NeedsTemperature()) return ReadAtRowTemperature(std::move(reader), fixedTemperature);
  return ReadIgnoringTemperature(std::move(reader), maxDifference);
}

void AppendFlags(const RowReading& reading, std::string& out) {
  const size_t start = out.size();
  for (const std::string_view flag :
       ReadingFlags(reading.reading, FlagSpelling::Tokens, reading.temperatureExtrapolated)) {
    // Counting from start keeps text already in out from getting a leading ';': two flags append
    // as extrapolated;temperature-differs.
    if (out.size() > start) out += ';';
    out += flag;
  }
}

}  // namespace kalvory
