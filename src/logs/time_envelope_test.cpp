// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/time_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using testing::CaseName;
using testing::PrintTo;

// All test times are offsets from 15:00 on 14 March 2026: At and P take seconds after kStart, and
// each ColumnCase gives `from` and `to` the same way.
const StampTime kStart = date::sys_days{date::year{2026} / 3 / 14} + std::chrono::hours{15};

StampTime At(int second) {
  return kStart + seconds{second};
}

TimePoint P(int second, double value) {
  return {At(second), value};
}

struct ColumnCase {
  std::string name;
  std::vector<TimePoint> points;
  int from;  // seconds after kStart
  int to;
  int columns;
  Extremes keep;
  std::vector<TimePoint> expected;
};

class MinMaxPerColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(MinMaxPerColumnTest, KeepsTheExtremesOfEachColumn) {
  const ColumnCase& c = GetParam();
  EXPECT_EQ(MinMaxPerColumn(c.points, At(c.from), At(c.to), c.columns, c.keep), c.expected);
}

// NaN and both infinities exercise the finiteness filter, which drops a point even when its time
// lies inside the window.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Columns of 10 s from kStart unless a case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, MinMaxPerColumnTest,
    ::testing::Values(
        ColumnCase{"one_point_a_column_stays",
                   {P(1, 7.1), P(12, 7.3), P(25, 6.9)},
                   0,
                   30,
                   3,
                   Extremes::Both,
                   {P(1, 7.1), P(12, 7.3), P(25, 6.9)}},
        ColumnCase{"least_then_greatest_in_the_order_of_time",
                   {P(0, 7.2), P(2, 6.81), P(4, 7.93), P(6, 7.0), P(11, 7.5), P(13, 7.1),
                    P(14, 6.2), P(19, 7.4)},
                   0,
                   20,
                   2,
                   Extremes::Both,
                   {P(2, 6.81), P(4, 7.93), P(11, 7.5), P(14, 6.2)}},
        ColumnCase{"points_in_any_order",
                   {P(19, 7.4), P(4, 7.93), P(14, 6.2), P(0, 7.2), P(11, 7.5), P(2, 6.81)},
                   0,
                   20,
                   2,
                   Extremes::Both,
                   {P(2, 6.81), P(4, 7.93), P(11, 7.5), P(14, 6.2)}},
        ColumnCase{"of_equal_values_the_earlier",
                   {P(3, 7.0), P(1, 7.0), P(5, 7.0), P(8, 6.5), P(9, 6.5)},
                   0,
                   10,
                   1,
                   Extremes::Both,
                   {P(1, 7.0), P(8, 6.5)}},
        ColumnCase{"outside_and_not_finite_left_out",
                   {P(-1, 1.0), P(2, kNaN), P(3, 7.0), P(4, kInf), P(5, -kInf), P(11, 20.0)},
                   0,
                   10,
                   2,
                   Extremes::Both,
                   {P(3, 7.0)}},
        ColumnCase{"the_end_belongs_to_the_last_column",
                   {P(0, 7.0), P(9, 6.0), P(10, 8.0)},
                   0,
                   10,
                   2,
                   Extremes::Both,
                   {P(0, 7.0), P(9, 6.0), P(10, 8.0)}},
        ColumnCase{"an_empty_span_is_one_column",
                   {P(5, 7.0), P(5, 6.0), P(5, 7.5), P(6, 9.0)},
                   5,
                   5,
                   100,
                   Extremes::Both,
                   {P(5, 6.0), P(5, 7.5)}},
        ColumnCase{"the_greatest_alone",
                   {P(0, 7.2), P(2, 6.81), P(4, 7.93), P(11, 7.5), P(14, 6.2)},
                   0,
                   20,
                   2,
                   Extremes::Greatest,
                   {P(4, 7.93), P(11, 7.5)}},
        ColumnCase{"the_least_alone",
                   {P(0, 7.2), P(2, 6.81), P(4, 7.93), P(11, 7.5), P(14, 6.2)},
                   0,
                   20,
                   2,
                   Extremes::Least,
                   {P(2, 6.81), P(14, 6.2)}},
        ColumnCase{"no_columns", {P(1, 7.0)}, 0, 10, 0, Extremes::Both, {}},
        ColumnCase{"to_before_from", {P(1, 7.0)}, 10, 0, 4, Extremes::Both, {}}),
    CaseName{});

// A logger's pH every 5 minutes for half a year with noise and a few spikes,
// in a generator's order.
std::vector<TimePoint> HalfAYear() {
  // A fixed seed makes the noise, and so every expected comparison, the same on each run.
  std::mt19937_64 random(20260314);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::vector<TimePoint> points;
  // 52600 steps of 5 minutes cover about 182.6 days, and the sine's period of 288 steps is one
  // day.
  for (int k = 0; k < 52600; ++k) {
    const double drift = 7.61 - 0.00001 * k + 0.15 * std::sin(k * 2 * M_PI / 288);
    double value = drift + noise(random);
    // k = 4111, 14084, 24057, 34030 and 44003 get a spike: five single points that a per-column
    // extreme must not lose.
    if (k % 9973 == 4111) value += 1.3;  // a spike
    // Times rise with k, so the log comes out sorted; the lower_bound lookup in
    // SpansWhatTheWholeLineSpans relies on that.
    points.push_back({kStart + minutes{5 * k}, value});
  }
  return points;
}

// The column of each point as the contract defines it, and per column the
// least and greatest value: what a line through all the points spans there.
std::vector<std::pair<double, double>> SpanPerColumn(const std::vector<TimePoint>& points,
                                                     StampTime from, StampTime to, int columns) {
  // Columns start at (+inf, −inf) so an empty column stays recognisable, and comparing two results
  // also checks that the same columns are empty.
  std::vector<std::pair<double, double>> spans(static_cast<size_t>(columns), {kInf, -kInf});
  for (const TimePoint& p : points) {
    // The same rule as MinMaxPerColumn, in int64 microseconds: offset × columns / span, clamped so
    // `to` falls in the last column. Here the span is 52599 × 5 min ≈ 1.578e13 µs, so a point at
    // the midpoint lands in column 366 of 733, and the product stays far below the int64 limit.
    const auto column = std::min<size_t>(
        static_cast<size_t>((p.time - from).count() * columns / (to - from).count()),
        spans.size() - 1);
    spans[column].first = std::min(spans[column].first, p.value);
    spans[column].second = std::max(spans[column].second, p.value);
  }
  return spans;
}

// Decimated for a chart 733 pixels wide, the line spans in every column what
// the whole line spans there, with at most two points a column, every one of
// them a point of the log, in the order of time.
TEST(MinMaxPerColumn, SpansWhatTheWholeLineSpans) {
  const std::vector<TimePoint> points = HalfAYear();
  const StampTime from = points.front().time;
  const StampTime to = points.back().time;
  const int columns = 733;
  const std::vector<TimePoint> kept = MinMaxPerColumn(points, from, to, columns);
  // About 72 points fall in each column. Most columns have a distinct least and greatest, so the
  // count must stay at or below 2 per column but above 1.5.
  EXPECT_LE(kept.size(), 2u * columns);
  EXPECT_GT(kept.size(), 3u * columns / 2);
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](const TimePoint& a, const TimePoint& b) {
    return a.time < b.time;
  }));
  for (const TimePoint& p : kept) {
    // Each kept point is looked up by time in the sorted log and compared whole, so a value moved
    // to another time would fail.
    const auto at = std::lower_bound(points.begin(), points.end(), p.time,
                                     [](const TimePoint& a, StampTime t) { return a.time < t; });
    ASSERT_NE(at, points.end());
    EXPECT_EQ(*at, p);
  }
  // The decimated line must span the same least and greatest value in every column as the full log
  // does.
  EXPECT_EQ(SpanPerColumn(kept, from, to, columns), SpanPerColumn(points, from, to, columns));
}

struct EnvelopeCase {
  std::string name;
  std::vector<TimePoint> points;
};

class TimeEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {};

// Whatever the order the points come in, the envelope holds exactly the
// extremes of each stretch of its final grid, and, over columns whose edges
// fall on that grid, decimates as the whole series does.
TEST_P(TimeEnvelopeTest, HoldsTheExtremesOfItsGrid) {
  const EnvelopeCase& c = GetParam();
  // 512 is even, so the constructor keeps it as the stretch count; the ASSERT checks that before
  // any grid arithmetic relies on it.
  TimeEnvelope envelope(512);
  for (const TimePoint& p : c.points) envelope.Add(p.time, p.value);
  ASSERT_EQ(envelope.Stretches(), 512);
  const StampTime from = envelope.Origin();
  // The envelope's span is half-open, ending at Origin + 512 × Width. The EXPECT_LT below makes
  // sure no point sits on `end`, which MinMaxPerColumn would otherwise count in its last column.
  const StampTime end = from + envelope.Width() * 512;
  const auto [first, last] =
      std::minmax_element(c.points.begin(), c.points.end(),
                          [](const TimePoint& a, const TimePoint& b) { return a.time < b.time; });
  EXPECT_EQ(envelope.Earliest(), first->time);
  EXPECT_EQ(envelope.Latest(), last->time);
  EXPECT_LE(from, first->time);
  EXPECT_LT(last->time, end);
  // The stretches stay fine: the span grows no further than it must, within
  // the doubling that keeps the grid.
  EXPECT_LE(end - from, 4 * (last->time - first->time) + Microseconds{512});
  const std::vector<TimePoint> points = envelope.Points();
  // With 512 columns over a span of 512 widths, offset × 512 / span equals offset / width, the
  // very stretch index Add uses, so the two results must match exactly.
  EXPECT_EQ(points, MinMaxPerColumn(c.points, from, end, 512));
  // Each of 128 columns covers exactly four stretches, with every edge on the grid, so decimating
  // the envelope equals decimating all the points.
  EXPECT_EQ(MinMaxPerColumn(points, from, end, 128), MinMaxPerColumn(c.points, from, end, 128));
}

std::vector<TimePoint> Shuffled(std::vector<TimePoint> points) {
  // A fixed seed keeps the shuffled order the same on every run.
  std::shuffle(points.begin(), points.end(), std::mt19937_64(7));
  return points;
}

std::vector<TimePoint> Reversed(std::vector<TimePoint> points) {
  std::reverse(points.begin(), points.end());
  return points;
}

std::vector<TimePoint> WithEarlierDay(std::vector<TimePoint> points) {
  // A point 400 days early, inserted partway through, forces the span to double towards earlier
  // times while the stretches already hold data. Its value 3.2 is below the rest of the series, so
  // it must survive as its stretch's least.
  points.insert(points.begin() + 30000, {kStart - date::days{400}, 3.2});
  return points;
}

// In "microseconds_apart" the width stays at 1 µs, because 3 µs is well under 512 widths. The
// points land in stretches 0, 3 and 1 and come back in time order: 7.0, 8.0, 6.0.
INSTANTIATE_TEST_SUITE_P(Orders, TimeEnvelopeTest,
                         ::testing::Values(EnvelopeCase{"in_order", HalfAYear()},
                                           EnvelopeCase{"backwards", Reversed(HalfAYear())},
                                           EnvelopeCase{"shuffled", Shuffled(HalfAYear())},
                                           EnvelopeCase{"a_stamp_a_year_early_midway",
                                                        WithEarlierDay(HalfAYear())},
                                           EnvelopeCase{"microseconds_apart",
                                                        {{kStart, 7.0},
                                                         {kStart + Microseconds{3}, 6.0},
                                                         {kStart + Microseconds{1}, 8.0}}},
                                           EnvelopeCase{"one_point", {P(0, 7.25)}}),
                         CaseName{});

// A NaN added first returns before the envelope records anything, so it stays empty. An infinity
// later neither adds a point nor moves Latest past At(1).
TEST(TimeEnvelope, LeavesOutValuesThatAreNotFinite) {
  TimeEnvelope envelope;
  envelope.Add(At(0), kNaN);
  EXPECT_TRUE(envelope.Empty());
  envelope.Add(At(1), 7.0);
  envelope.Add(At(2), kInf);
  EXPECT_EQ(envelope.Points(), std::vector<TimePoint>{P(1, 7.0)});
  EXPECT_EQ(envelope.Latest(), At(1));
}

}  // namespace
}  // namespace kalvory
