// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/converted_row.h"

#include <utility>

namespace kalvory {

RowReader ReadIgnoringTemperature(PhReader reader) {
  return [reader = std::move(reader)](double raw, std::optional<double>) {
    return RowReading{reader.Read(raw)};
  };
}

RowReader ReadAtRowTemperature(PhReader reader, std::optional<double> fixedTemperature) {
  return [reader = std::move(reader), fixedTemperature](double raw,
                                                        std::optional<double> temperature) {
    if (fixedTemperature) temperature = fixedTemperature;
    if (!temperature) return RowReading{reader.Read(raw)};
    const PhReading reading = reader.Read(raw, {.celsius = *temperature});
    return RowReading{reading, reading.temperatureExtrapolated};
  };
}

RowReader RowReaderFor(PhReader reader, std::optional<double> fixedTemperature) {
  if (reader.NeedsTemperature()) return ReadAtRowTemperature(std::move(reader), fixedTemperature);
  return ReadIgnoringTemperature(std::move(reader));
}

void AppendFlags(const RowReading& reading, std::string& out) {
  if (!reading.reading.ph) return;
  const size_t start = out.size();
  const auto add = [&](std::string_view flag) {
    if (out.size() > start) out += ';';
    out += flag;
  };
  if (reading.reading.extrapolated) add("extrapolated");
  if (!reading.reading.usable) add("outside-usable-range");
  if (reading.temperatureExtrapolated) add("temperature-extrapolated");
}

}  // namespace kalvory
