// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature table reader on arbitrary text. The first byte chooses
// whether the three columns are recognised from the header or named outright
// ("T", "pH", "raw"). Properties:
// - a table that reads has at least one point, and every point has finite
//   numbers and a line of the text, the lines increasing;
// - the three columns are distinct positions of its header;
// - a refusal says why;
// - grouping the points by temperature keeps every point exactly once.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/property.h"
#include "temperature/temperature_groups.h"
#include "temperature/temperature_table.h"

namespace kalvory {
namespace {

using fuzz::Require;

void Check(std::string_view text, const TemperatureTableOptions& options) {
  const TemperatureTableRead read = ParseTemperatureTable(text, options);
  Require(read.table.has_value() != !read.error.empty(), "a table or an error, never both");
  if (!read.table) return;
  const TemperatureTable& table = *read.table;
  Require(!table.points.empty(), "a table has a point");
  const auto [t, ph, raw] = table.columns;
  Require(t != ph && ph != raw && t != raw && t < table.header.size() && ph < table.header.size() &&
              raw < table.header.size(),
          "the columns are distinct names of the header");
  int previous = 1;  // the header's line at the least
  for (const TemperaturePoint& point : table.points) {
    Require(std::isfinite(point.temperature) && std::isfinite(point.ph) && std::isfinite(point.raw),
            "every number is finite");
    Require(point.line > previous, "lines increase from after the header");
    previous = point.line;
  }

  size_t grouped = 0;
  std::vector<bool> seen(table.points.size(), false);
  for (const TemperatureGroup& group : GroupByTemperature(table.points, 0.5)) {
    Require(std::isfinite(group.temperature), "a group's temperature is finite");
    for (const size_t i : group.members) {
      Require(i < seen.size() && !seen[i], "a point is in one group");
      seen[i] = true;
      ++grouped;
    }
  }
  Require(grouped == table.points.size(), "every point is grouped");
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  kalvory::TemperatureTableOptions options;
  if (data[0] & 1) options.columns = kalvory::TemperatureColumnNames{"T", "pH", "raw"};
  kalvory::Check(text, options);
  return 0;
}
