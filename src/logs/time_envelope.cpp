// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/time_envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kalvory {
namespace {

// Columns are found as d × columns / span: exact in 128 bits for any span of
// microseconds.
__extension__ using Wide = __int128;

// Of equal values the earlier point is the lower and the higher one.
bool Lower(const TimePoint& a, const TimePoint& b) {
  return a.value < b.value || (a.value == b.value && a.time < b.time);
}
bool Higher(const TimePoint& a, const TimePoint& b) {
  return a.value > b.value || (a.value == b.value && a.time < b.time);
}

// The widest stretch: stamps lie within about ±10,000 years of 1970 (four-
// digit years, or Unix seconds as far), so a span of 4096 such stretches,
// 2^60 µs, holds any two of them and stays far from the ends of int64.
constexpr Microseconds kWidestStretch{std::int64_t{1} << 48};

// The points of one column or stretch, in the order of time.
void Emit(const TimePoint& least, const TimePoint& greatest, Extremes keep,
          std::vector<TimePoint>& out) {
  if (keep == Extremes::Least) {
    out.push_back(least);
  } else if (keep == Extremes::Greatest) {
    out.push_back(greatest);
  } else if (least == greatest) {
    out.push_back(least);
  } else if (greatest.time < least.time) {
    out.push_back(greatest);
    out.push_back(least);
  } else {
    out.push_back(least);
    out.push_back(greatest);
  }
}

}  // namespace

std::vector<TimePoint> MinMaxPerColumn(std::span<const TimePoint> points, StampTime from,
                                       StampTime to, int columns, Extremes keep) {
  if (columns < 1 || to < from) return {};
  struct Column {
    bool used = false;
    TimePoint least;
    TimePoint greatest;
  };
  std::vector<Column> cells(static_cast<size_t>(columns));
  const Wide span = Wide{to.time_since_epoch().count()} - from.time_since_epoch().count();
  for (const TimePoint& point : points) {
    if (!std::isfinite(point.value) || point.time < from || to < point.time) continue;
    size_t column = 0;
    if (span > 0) {
      const Wide offset =
          Wide{point.time.time_since_epoch().count()} - from.time_since_epoch().count();
      column = std::min(static_cast<size_t>(offset * columns / span), cells.size() - 1);
    }
    Column& cell = cells[column];
    if (!cell.used) {
      cell = {true, point, point};
      continue;
    }
    if (Lower(point, cell.least)) cell.least = point;
    if (Higher(point, cell.greatest)) cell.greatest = point;
  }
  std::vector<TimePoint> out;
  for (const Column& cell : cells) {
    if (cell.used) Emit(cell.least, cell.greatest, keep, out);
  }
  return out;
}

TimeEnvelope::TimeEnvelope(int stretches)
    : stretches_(static_cast<size_t>(std::max(stretches, 2))) {
  // Doubling merges stretches in pairs: an even count keeps the grid.
  if (stretches_.size() % 2 != 0) stretches_.emplace_back();
}

void TimeEnvelope::Merge(Stretch& into, const Stretch& other) {
  if (!other.used) return;
  if (!into.used) {
    into = other;
    return;
  }
  if (Lower(other.least, into.least)) into.least = other.least;
  if (Higher(other.greatest, into.greatest)) into.greatest = other.greatest;
}

void TimeEnvelope::Double(bool later) {
  const size_t half = stretches_.size() / 2;
  std::vector<Stretch> merged(stretches_.size());
  // Later: the old span becomes the first half; earlier: the second half.
  const size_t at = later ? 0 : half;
  for (size_t k = 0; k < half; ++k) {
    Merge(merged[at + k], stretches_[2 * k]);
    Merge(merged[at + k], stretches_[2 * k + 1]);
  }
  if (!later) origin_ -= width_ * static_cast<std::int64_t>(stretches_.size());
  width_ *= 2;
  stretches_ = std::move(merged);
}

void TimeEnvelope::Add(StampTime time, double value) {
  if (!std::isfinite(value)) return;
  if (!earliest_) {
    origin_ = time;
    earliest_ = time;
    latest_ = time;
  }
  earliest_ = std::min(*earliest_, time);
  latest_ = std::max(*latest_, time);
  const auto count = static_cast<std::int64_t>(stretches_.size());
  while (time < origin_ && width_ < kWidestStretch) Double(false);
  while (time - origin_ >= width_ * count && width_ < kWidestStretch) Double(true);
  const std::int64_t index = std::clamp<std::int64_t>((time - origin_) / width_, 0, count - 1);
  const TimePoint point{time, value};
  Stretch& stretch = stretches_[static_cast<size_t>(index)];
  if (!stretch.used) {
    stretch = {true, point, point};
    return;
  }
  if (Lower(point, stretch.least)) stretch.least = point;
  if (Higher(point, stretch.greatest)) stretch.greatest = point;
}

std::vector<TimePoint> TimeEnvelope::Points() const {
  std::vector<TimePoint> out;
  for (const Stretch& stretch : stretches_) {
    if (stretch.used) Emit(stretch.least, stretch.greatest, Extremes::Both, out);
  }
  return out;
}

}  // namespace kalvory
