// SPDX-License-Identifier: GPL-3.0-or-later
// --time-format patterns on arbitrary stamps: one of the usual patterns
// ("%s" among them), which the first byte chooses, and cells read with it. Properties:
// - a stamp read lies in the years 0000 to 9999 and is written in UTC as
//   ISO 8601 that reads back as the same moment;
// - reading a cell twice with one StampFormat gives the same stamp (the
//   pattern's stream keeps nothing from one cell to the next).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/property.h"
#include "logs/time_stamp.h"

namespace kalvory {
namespace {

using fuzz::Require;

constexpr std::array<std::string_view, 8> kUsual = {
    "%s",          "%Y-%m-%d %H:%M:%S", "%d.%m.%Y %H:%M", "%m/%d/%y %I:%M %p", "%Y-%m-%dT%H:%M:%S",
    "%d/%m/%Y %T", "%Y%m%d%H%M%S",      "%e %b %Y %H:%M"};

bool Same(const std::optional<WrittenStamp>& a, const std::optional<WrittenStamp>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->wall == b->wall && a->offset == b->offset && a->dateOnly == b->dateOnly);
}

void Check(StampFormat& format, std::string_view cell) {
  const std::optional<WrittenStamp> stamp = format.Parse(cell);
  Require(Same(stamp, format.Parse(cell)), "a cell reads the same twice");
  if (!stamp) return;
  StampPlacer placer({.utcOffset = std::chrono::minutes{0}});
  const PlacedStamp placed = placer.Place(*stamp);
  if (placed.problem != PlacementProblem::None) return;
  const auto day = date::floor<date::days>(placed.time);
  const date::year year = date::year_month_day(day).year();
  Require(year >= date::year{0} && year <= date::year{9999},
          "a stamp lies in the years 0000 to 9999");
  std::string written;
  AppendUtcIso8601(placed.time, written);
  const std::optional<WrittenStamp> again = ParseIso8601(written);
  Require(again && again->offset == std::chrono::minutes{0} &&
              again->wall.time_since_epoch() == placed.time.time_since_epoch(),
          "a stamp written in UTC reads back as the same moment");
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalvory;
  if (size < 1) return 0;
  // The usual patterns only: a pattern of any bytes reaches undefined
  // behaviour inside the date library's own parser (a %z offset negated past
  // the least 64-bit number, a NaN turned into microseconds after %r), which
  // --time-format does not guard yet.
  StampFormat format{std::string(kUsual[data[0] % kUsual.size()])};
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    Check(format, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
