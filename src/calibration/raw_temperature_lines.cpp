// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/raw_temperature_lines.h"

#include <cmath>

#include "calibration/physical_temperature.h"
#include "calibration/reading_text.h"
#include "calibration/temperature_pairs.h"

namespace kalvory {
namespace {

// The line starting at `from` and where the next begins.
std::pair<std::string_view, size_t> LineAt(std::string_view text, size_t from) {
  // A line ends at the first CR or LF, whichever comes first. From here on the text counts as one
  // line per line end.
  const size_t end = text.find_first_of("\r\n", from);
  // The last line has no line end, so it runs to the text's end. Returning text.size() as the next
  // start ends the caller's loop.
  if (end == std::string_view::npos) return {text.substr(from), text.size()};
  // A CR directly followed by LF is one line end, so CR LF leaves no empty line between. compare
  // clamps at the text's end, so a lone CR as the last character steps just one.
  const size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
  return {text.substr(from, end - from), next};
}

}  // namespace

// Positions count the items of the whole text, not of each line. A pair takes one position,
// because its temperature is no item of its own.
std::vector<RawAtTemperature> ReadRawValuesWithTemperatures(std::string_view text) {
  std::vector<RawAtTemperature> values;
  uint64_t position = 0;
  for (size_t from = 0; from < text.size();) {
    const auto [line, next] = LineAt(text, from);
    from = next;
    std::vector<RawItem> items = ReadRawValues(line);
    // Only a line of exactly two numbers is tried as a pair. "2.1 warm" fails here, and both of
    // its items pass on unpaired.
    if (items.size() == 2 && items[0].value && items[1].value) {
      // The pair reader's own reading of the line, so that the box and
      // --with-temperature agree on every number.
      const std::vector<TemperaturePair> pairs = ReadTemperaturePairs(line);
      // Unless the pair reader sees exactly one pair without an error, the line falls through and
      // its items become plain values.
      if (pairs.size() == 1 && pairs[0].error.empty()) {
        values.push_back(
            {.item = {.position = ++position, .value = pairs[0].raw, .text = pairs[0].rawText},
             .temperature = pairs[0].temperature});
        continue;
      }
    }
    // A blank line gives no items, so it uses no positions.
    for (RawItem& item : items) {
      item.position = ++position;
      values.push_back({.item = std::move(item), .temperature = std::nullopt});
    }
  }
  return values;
}

PhReading ReadAtTemperature(const PhReader& reader, const RawAtTemperature& value,
                            std::optional<double> given) {
  // The line's own temperature wins over the one given for all.
  const std::optional<double> temperature = value.temperature ? value.temperature : given;
  // With no number or no temperature at all, the plain read applies. It gives kReasonNotANumber,
  // or a read without temperature, which a calibration over temperatures refuses.
  if (!value.item.value || !temperature) return ReadItem(reader, value.item);
  // The range check applies only when the reader uses the temperature. A temperature that is not
  // finite is passed on to reader.Read.
  if (reader.NeedsTemperature() && std::isfinite(*temperature) &&
      !IsPhysicalTemperature(*temperature)) {
    return {.reason = kReasonTemperatureNotPhysical};
  }
  return reader.Read(*value.item.value, {.celsius = *temperature});
}

}  // namespace kalvory
