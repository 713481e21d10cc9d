// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"

namespace kalvory {

// One raw value read as pH, written the way every front end shows it: the
// command line's --read line and the window's reading table.
struct ReadingTexts {
  std::string raw;    // the raw value as the user gave it
  std::string ph;     // 3 decimals; empty when there is no pH
  std::string u95;    // "±" and 3 decimals; empty when there is no U95
  std::string flags;  // "extrapolated", "outside usable range", "temperature-extrapolated",
                      // "temperature-differs", "temperature-unknown" joined by ", ", or why
                      // there is no pH
  // The flags one by one, in that order (none without a pH).
  std::vector<std::string_view> flagList;
};

// The flags of a reading.
inline constexpr std::string_view kFlagExtrapolated = "extrapolated";
inline constexpr std::string_view kFlagOutsideUsableRange = "outside usable range";
// Read at a temperature further outside the calibration table's temperatures
// than kTemperatureExtrapolationMargin.
inline constexpr std::string_view kFlagTemperatureExtrapolated = "temperature-extrapolated";
// Read at a temperature more than the allowed difference from the one a
// calibration at one temperature was made at, or at one that cannot be read.
inline constexpr std::string_view kFlagTemperatureDiffers = "temperature-differs";
inline constexpr std::string_view kFlagTemperatureUnknown = "temperature-unknown";

// How a reading's flags are spelled: in words in the texts people read
// (--read, the window's tables), as tokens without a blank in a converted
// log's flags column.
enum class FlagSpelling { Words, Tokens };

// The flags of a reading with a pH, in their one order: extrapolated, outside
// the usable range, temperature extrapolated (also when only
// `temperatureExtrapolated` says so: a log's row read at its own
// temperature), temperature differs, temperature unknown. None without a pH.
std::vector<std::string_view> ReadingFlags(const PhReading& reading, FlagSpelling spelling,
                                           bool temperatureExtrapolated = false);

// A raw item read with `reader`; an item that is not a number reads no pH,
// for kReasonNotANumber.
PhReading ReadItem(const PhReader& reader, const RawItem& item);

// The texts of a reading of the raw value given as `rawText`.
ReadingTexts FormatReading(std::string_view rawText, const PhReading& reading);

// A pH or a U95 with 3 decimals, "." as the separator ("-0.000" stays as the
// sign says), whatever its size.
std::string FormatReadingNumber(double value);

}  // namespace kalvory
