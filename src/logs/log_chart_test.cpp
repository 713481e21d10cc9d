// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using std::chrono::minutes;
using testing::CaseName;
using testing::PrintTo;

const StampTime kStart = date::sys_days{date::year{2026} / 3 / 14} + std::chrono::hours{20};

// A row `minute` minutes after kStart; a pH within the usable range unless a
// flag says otherwise.
struct RowFacts {
  int minute;
  std::optional<double> ph;
  std::optional<double> u95;
  std::optional<double> temperature;
  bool extrapolated = false;
  bool usable = true;
};

ConvertedRow MakeRow(const RowFacts& facts) {
  ConvertedRow row;
  row.line = static_cast<std::uint64_t>(facts.minute + 2);
  row.time = kStart + minutes{facts.minute};
  row.raw = 1.5;
  row.temperature = facts.temperature;
  row.reading.reading.ph = facts.ph;
  row.reading.reading.u95 = facts.u95;
  row.reading.reading.extrapolated = facts.extrapolated;
  row.reading.reading.usable = facts.ph && facts.usable && !facts.extrapolated;
  if (!facts.ph) row.reading.reading.reason = kReasonOutsideLimits;
  return row;
}

LogChartData Gather(const std::vector<RowFacts>& rows) {
  LogChartData data;
  for (const RowFacts& facts : rows) data.Row(MakeRow(facts));
  return data;
}

struct AxisCase {
  std::string name;
  std::vector<RowFacts> rows;
  double phLow;
  double phHigh;
  std::optional<double> temperatureLow;
  std::optional<double> temperatureHigh;
};

class LogChartAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(LogChartAxisTest, CoversWhatIsTrusted) {
  const AxisCase& c = GetParam();
  const LogChart chart = PlotLogChart(Gather(c.rows), 500, 6);
  EXPECT_NEAR(chart.phLow, c.phLow, 1e-12);
  EXPECT_NEAR(chart.phHigh, c.phHigh, 1e-12);
  EXPECT_EQ(chart.temperatureLow.has_value(), c.temperatureLow.has_value());
  if (c.temperatureLow) {
    EXPECT_NEAR(*chart.temperatureLow, *c.temperatureLow, 1e-12);
    EXPECT_NEAR(*chart.temperatureHigh, *c.temperatureHigh, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogChartAxisTest,
    ::testing::Values(
        // pH 6.9 to 7.3 with a band of 0.1: 6.8 to 7.4, and 0.05 either side
        // (a twentieth of 0.6 is less).
        AxisCase{"the_band_of_usable_rows",
                 {{0, 6.9, 0.1, 21.5}, {5, 7.3, 0.1, 22.5}, {10, 7.1, 0.1, 23.5}},
                 6.75,
                 7.45,
                 21.0,
                 24.0},
        // The extrapolated pH counts, its band of 3 pH does not.
        AxisCase{"an_extrapolated_band_runs_off",
                 {{0, 6.9, 0.1, {}}, {5, 7.3, 0.1, {}}, {10, 9.8, 3.0, {}, true}},
                 6.8 - 0.15,
                 9.8 + 0.15,
                 {},
                 {}},
        // Outside the usable range but within the table's pH range.
        AxisCase{"without_a_usable_row_the_rows_in_range",
                 {{0, 6.9, 0.4, {}, false, false},
                  {5, 8.3, 0.2, {}, false, false},
                  {10, 11.2, 4.0, {}, true}},
                 6.5 - 0.235,
                 11.2 + 0.235,
                 {},
                 {}},
        AxisCase{"a_row_without_u95_is_its_own_band", {{0, 7.0, {}, {}}}, 6.95, 7.05, {}, {}},
        AxisCase{"no_ph_at_all", {{0, {}, {}, 19.0}, {5, {}, {}, 19.2}}, 0.0, 14.0, 18.5, 19.7}),
    CaseName{});

// A half-year log every five minutes: every point drawn is a row's, no more
// than two a column for the pH and the temperature and one a column for each
// edge of the band, with the extremes of the whole log among them.
TEST(PlotLogChart, DrawsAHalfYearFromItsExtremes) {
  std::vector<RowFacts> rows;
  for (int k = 0; k < 52600; ++k) {
    const double ph = 7.4 + 0.3 * std::sin(k / 400.0) + (k == 31337 ? 0.9 : 0.0);
    rows.push_back({5 * k, ph, 0.05 + 0.01 * std::cos(k / 90.0), 18.0 + 4.0 * std::sin(k / 288.0)});
  }
  rows[4242].ph.reset();  // a row without a pH
  const LogChartData data = Gather(rows);
  const int columns = 640;
  const LogChart chart = PlotLogChart(data, columns, 8);
  EXPECT_EQ(chart.from, kStart);
  EXPECT_EQ(chart.to, kStart + minutes{5 * 52599});
  EXPECT_LE(chart.ph.size(), 2u * columns);
  EXPECT_LE(chart.temperature.size(), 2u * columns);
  EXPECT_LE(chart.bandUpper.size(), static_cast<size_t>(columns));
  EXPECT_LE(chart.bandLower.size(), static_cast<size_t>(columns));
  EXPECT_GT(chart.ph.size(), static_cast<size_t>(columns));

  const auto rowAt = [&](const TimePoint& p) -> const RowFacts& {
    const auto minute = std::chrono::duration_cast<minutes>(p.time - kStart).count();
    EXPECT_EQ(minute % 5, 0);
    return rows.at(static_cast<size_t>(minute / 5));
  };
  for (const TimePoint& p : chart.ph) EXPECT_EQ(p.value, rowAt(p).ph);
  for (const TimePoint& p : chart.temperature) EXPECT_EQ(p.value, rowAt(p).temperature);
  for (const TimePoint& p : chart.bandUpper) EXPECT_EQ(p.value, *rowAt(p).ph + *rowAt(p).u95);
  for (const TimePoint& p : chart.bandLower) EXPECT_EQ(p.value, *rowAt(p).ph - *rowAt(p).u95);

  double least = INFINITY;
  double greatest = -INFINITY;
  for (const RowFacts& row : rows) {
    if (!row.ph) continue;
    least = std::min(least, *row.ph);
    greatest = std::max(greatest, *row.ph);
  }
  const auto [low, high] =
      std::minmax_element(chart.ph.begin(), chart.ph.end(),
                          [](const TimePoint& a, const TimePoint& b) { return a.value < b.value; });
  EXPECT_EQ(low->value, least);
  EXPECT_EQ(high->value, greatest);
  EXPECT_EQ(high->time, kStart + minutes{5 * 31337});

  // Far more rows than columns: drawn as an envelope, one point a step of
  // kEnvelopePixels columns on each edge, reaching the same extremes.
  ASSERT_TRUE(chart.envelope);
  const auto steps = static_cast<size_t>(columns / kEnvelopePixels);
  for (const auto* edge :
       {&chart.phLeast, &chart.phGreatest, &chart.temperatureLeast, &chart.temperatureGreatest}) {
    EXPECT_LE(edge->size(), steps);
    EXPECT_GT(edge->size(), steps / 2);
  }
  const auto byValue = [](const TimePoint& a, const TimePoint& b) { return a.value < b.value; };
  EXPECT_EQ(std::min_element(chart.phLeast.begin(), chart.phLeast.end(), byValue)->value, least);
  EXPECT_EQ(std::max_element(chart.phGreatest.begin(), chart.phGreatest.end(), byValue)->value,
            greatest);
  for (size_t k = 0; k < chart.phLeast.size() && k < chart.phGreatest.size(); ++k) {
    EXPECT_LE(chart.phLeast[k].value, chart.phGreatest[k].value) << k;
  }
  EXPECT_FALSE(chart.ticks.empty());
  EXPECT_LE(chart.ticks.size(), 8u);
}

TEST(PlotLogChart, OneRowGetsAMinuteEitherSideAndNoRowsNothing) {
  const LogChart one = PlotLogChart(Gather({{0, 7.0, 0.1, 20.0}}), 300, 5);
  EXPECT_EQ(one.from, kStart - minutes{1});
  EXPECT_EQ(one.to, kStart + minutes{1});
  EXPECT_EQ(one.ph, (std::vector<TimePoint>{{kStart, 7.0}}));
  // A line of a point or two a column reads as it is.
  EXPECT_FALSE(one.envelope);
  EXPECT_TRUE(one.phLeast.empty() && one.phGreatest.empty());

  const LogChart none = PlotLogChart(LogChartData{}, 300, 5);
  EXPECT_TRUE(none.ph.empty() && none.temperature.empty() && none.ticks.empty());
  EXPECT_EQ(none.phLow, 0.0);
  EXPECT_EQ(none.phHigh, 14.0);
  EXPECT_FALSE(none.temperatureLow);
}

}  // namespace
}  // namespace kalvory
