// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "logs/time_stamp.h"

namespace kalvory {

// A value at a moment, as a chart over time draws it.
struct TimePoint {
  StampTime time;
  double value = 0.0;
  bool operator==(const TimePoint&) const = default;
};

// Which extremes of each column to keep.
enum class Extremes { Both, Least, Greatest };

// Decimation for drawing: [from, to] cut into `columns` equal stretches (a
// pixel column each), and of the points in each stretch only the one with the
// least and the one with the greatest value, in the order of time (one point
// when they are the same). A line through them covers, in every column, the
// same span of values as a line through all the points, so that a chart of
// ten million points looks as it would and draws as one of a few thousand.
// Of equal values the earlier point is kept. Points may come in any order;
// those outside [from, to] and those whose value is not finite are left out.
// `to` belongs to the last column. No points when columns < 1 or to < from;
// from == to is one column.
std::vector<TimePoint> MinMaxPerColumn(std::span<const TimePoint> points, StampTime from,
                                       StampTime to, int columns, Extremes keep = Extremes::Both);

// The least and greatest points of a series too long to hold, in fixed memory:
// the span of time seen is cut into `stretches` equal stretches, each of
// which keeps its least and greatest point as MinMaxPerColumn would. When a
// point falls outside the span, the span doubles (stretches merged in pairs)
// until it holds it, so the stretches always lie on one grid: at any time
// Points() equals MinMaxPerColumn of every point added over [Origin(),
// Origin() + stretches × Width()) — and MinMaxPerColumn of Points() over fewer
// columns is that of every point wherever a column's edges fall on the grid,
// and within one stretch of it elsewhere.
class TimeEnvelope {
 public:
  static constexpr int kDefaultStretches = 4096;
  explicit TimeEnvelope(int stretches = kDefaultStretches);

  // A point with a value that is not finite is left out.
  void Add(StampTime time, double value);

  // The kept points in the order of time.
  std::vector<TimePoint> Points() const;
  bool Empty() const { return !earliest_; }
  // Of the points added.
  std::optional<StampTime> Earliest() const { return earliest_; }
  std::optional<StampTime> Latest() const { return latest_; }
  StampTime Origin() const { return origin_; }
  Microseconds Width() const { return width_; }
  int Stretches() const { return static_cast<int>(stretches_.size()); }

 private:
  struct Stretch {
    bool used = false;
    TimePoint least;
    TimePoint greatest;
  };
  static void Merge(Stretch& into, const Stretch& other);
  // Doubles the span towards later times (or earlier ones).
  void Double(bool later);

  std::vector<Stretch> stretches_;
  StampTime origin_{};
  Microseconds width_{1};
  std::optional<StampTime> earliest_;
  std::optional<StampTime> latest_;
};

}  // namespace kalvory
