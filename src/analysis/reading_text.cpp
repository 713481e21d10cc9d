// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/reading_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kalvory {

// A raw item with no value becomes a reading whose only content is the not-a-number reason, so its
// pH stays empty and FormatReading shows that reason as its flags. Any other item is left to the
// reader.
PhReading ReadItem(const PhReader& reader, const RawItem& item) {
  if (!item.value) return {.reason = kReasonNotANumber};
  return reader.Read(*item.value);
}

// Fixed notation with three decimals, so 7.12345 becomes "7.123". std::to_chars ignores the
// locale. Values that are not finite are spelled out before the call.
std::string FormatReadingNumber(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  // The largest finite double has 309 digits before the point.
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 3);
  return {buffer.data(), result.ptr};
}

// Without a pH, only the raw text and the reason are filled in. With a pH, the flags are joined by
// ", ", so an extrapolated reading outside the usable range gets "extrapolated, outside usable
// range".
ReadingTexts FormatReading(std::string_view rawText, const PhReading& reading) {
  ReadingTexts texts{.raw = std::string(rawText), .ph = {}, .u95 = {}, .flags = {}};
  if (!reading.ph) {
    texts.flags = std::string(reading.reason);
    return texts;
  }
  texts.ph = FormatReadingNumber(*reading.ph);
  if (reading.u95) texts.u95 = "\u00b1" + FormatReadingNumber(*reading.u95);
  if (reading.extrapolated) texts.flags = "extrapolated";
  if (!reading.usable) {
    if (!texts.flags.empty()) texts.flags += ", ";
    texts.flags += "outside usable range";
  }
  return texts;
}

}  // namespace kalvory
