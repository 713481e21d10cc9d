// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"

namespace kalvory {

// Raw values typed or pasted for a calibration over temperatures: a line of
// exactly two numbers is a pair "RAW T", read at its own temperature as
// --with-temperature reads it (temperature_pairs.h); any other line holds raw
// values (raw_values.h), each read at the one temperature given for them all,
// as --temperature reads them. Line ends are LF, CR LF or CR.
struct RawAtTemperature {
  RawItem item;                       // position counts the items of the whole text
  std::optional<double> temperature;  // the line's own, °C; none: the one given for all
};

std::vector<RawAtTemperature> ReadRawValuesWithTemperatures(std::string_view text);

// The reading of `value`: at its own temperature, else at `given`, else
// without one (which a calibration over temperatures refuses,
// kReasonTemperatureNeeded); an item that is not a number reads no pH
// (kReasonNotANumber), nor one at a temperature a sample cannot have
// (kReasonTemperatureNotPhysical, physical_temperature.h).
PhReading ReadAtTemperature(const PhReader& reader, const RawAtTemperature& value,
                            std::optional<double> given);

}  // namespace kalvory
