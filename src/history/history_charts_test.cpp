// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "history/iso_time.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// Reads an ISO time that must carry Z or an offset. The local-time converter always answers none,
// so a text without a zone fails the test and yields the default UtcTime.
UtcTime At(std::string_view iso) {
  const TimeParse parse = ParseIsoTime(iso, [](auto) { return std::nullopt; });
  EXPECT_TRUE(parse.time) << parse.error;
  return parse.time.value_or(UtcTime{});
}

// Every calibration built here belongs to the same sensor. Only the id, time, parameters and
// standard errors differ.
Entry Calibration(EntryId id, std::string_view created, const SigmoidValues& params,
                  const StandardErrors& errors) {
  Entry entry;
  entry.id = id;
  entry.sensor = "PSt3-0417";
  entry.created = At(created);
  entry.params = params;
  entry.standardErrors = errors;
  return entry;
}

// The six calibrations of drift_test.cpp (testdata/drift_expected.py), given
// newest first, with a retired outlier and a calibration of another model.
std::vector<Entry> History() {
  // Listed newest first on purpose. The charts are expected to give them back in time order (ids 1
  // to 6), so a chart that kept the input order would fail.
  std::vector<Entry> entries = {
      Calibration(6, "2024-04-23T13:30:00Z", {0.4008, 2.8406, 6.3917, 0.8491},
                  {0.0038, 0.0119, 0.0129, 0.0169}),
      Calibration(5, "2024-04-02T10:45:00Z", {0.4176, 2.8961, 6.4703, 0.8468},
                  {0.0042, 0.0115, 0.0124, 0.0165}),
      Calibration(4, "2024-03-11T16:20:00Z", {0.4039, 2.9587, 6.5488, 0.8514},
                  {0.0040, 0.0121, 0.0127, 0.0162}),
      Calibration(3, "2024-02-19T08:05:00Z", {0.4251, 3.0133, 6.6412, 0.8437},
                  {0.0044, 0.0109, 0.0119, 0.0171}),
      Calibration(2, "2024-01-29T14:40:00Z", {0.4087, 3.0712, 6.7203, 0.8502},
                  {0.0039, 0.0124, 0.0131, 0.0158}),
      Calibration(1, "2024-01-08T09:15:00Z", {0.4213, 3.1304, 6.8051, 0.8459},
                  {0.0041, 0.0118, 0.0123, 0.0167}),
  };
  // Dated between entries 3 and 4, with a pH0 of 8.2 far above the rest. Once retired it must
  // still be drawn in the retired series and widen the value axis, yet stay out of the drift line.
  Entry outlier =
      Calibration(7, "2024-03-01T00:00:00Z", {0.9, 1.1, 8.2, 0.2}, {0.01, 0.01, 0.01, 0.01});
  outlier.retired = Retirement{At("2024-03-02T00:00:00Z"), "wrong buffer"};
  entries.push_back(outlier);
  // Only an id and a time, with no parameters, so it has nothing to draw on any chart.
  Entry exponential;
  exponential.id = 8;
  exponential.created = At("2025-06-01T00:00:00Z");  // far later: it must not widen the axis
  entries.push_back(exponential);
  return entries;
}

// A fixed 'now' keeps the drift analysis, and so the charts, independent of the clock that runs
// the test.
DriftReport DriftOf(const std::vector<Entry>& entries) {
  return AnalyseDrift(entries, {.now = At("2024-04-30T00:00:00Z")});
}

// The ids of a series in the order the chart gives them, so the tests check order as well as
// membership.
std::vector<EntryId> Ids(const std::vector<HistoryChartPoint>& points) {
  std::vector<EntryId> ids;
  for (const HistoryChartPoint& point : points) ids.push_back(point.id);
  return ids;
}

TEST(HistoryCharts, ShowEachParameterWithItsDriftLine) {
  const std::vector<Entry> entries = History();
  const std::optional<HistoryCharts> charts = HistoryChartsOf(entries, DriftOf(entries));
  ASSERT_TRUE(charts);
  // The line's value at the first calibration and its slope as numpy gives
  // them (testdata/drift_expected.py), for pH0, I(R,min) and I(R,max).
  const double atFirst[] = {6.803504668585013, 0.4192697554910536, 3.129440266710034};
  const double perDay[] = {-0.0039135578335575405, -0.00013239567527388195,
                           -0.002728186019747905};
  // Jan 8 to Apr 23 2024 is 31 + 29 (leap February) + 31 + 15 = 106 days, and 09:15 to 13:30 adds
  // 4.25 hours.
  const double days = 106.0 + 4.25 / 24.0;  // 2024-01-08T09:15 to 2024-04-23T13:30
  for (size_t c = 0; c < charts->charts.size(); ++c) {
    SCOPED_TRACE(c);
    const ParameterChart& chart = charts->charts[c];
    // chart.parameter is used as the index into params and standardErrors. By the expected line
    // values, charts 0, 1 and 2 show the values at indices 2, 0 and 1.
    EXPECT_EQ(chart.parameter, kChartedParameters[c]);
    EXPECT_EQ(Ids(chart.active), (std::vector<EntryId>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Ids(chart.retired), (std::vector<EntryId>{7}));
    // active[2] is id 3 in time order, which sits at entries[3] because History() lists ids 6 down
    // to 1.
    EXPECT_EQ(chart.active[2].value, entries[3].params->at(chart.parameter));
    EXPECT_EQ(chart.active[2].standardError, entries[3].standardErrors[chart.parameter]);
    EXPECT_TRUE(chart.errorBars);
    ASSERT_TRUE(chart.drift);
    EXPECT_EQ(chart.drift->from, At("2024-01-08T09:15:00Z"));
    EXPECT_EQ(chart.drift->to, At("2024-04-23T13:30:00Z"));
    EXPECT_NEAR(chart.drift->valueFrom, atFirst[c], 1e-12);
    // The line's far end is its start plus the slope times the 106.18 days between the first and
    // the last active calibration.
    EXPECT_NEAR(chart.drift->valueTo, atFirst[c] + perDay[c] * days, 1e-12);
    // Every point with its bar lies inside the value axis, and so does the line.
    for (const auto* points : {&chart.active, &chart.retired}) {
      for (const HistoryChartPoint& point : *points) {
        // Strict bounds, retired points included: no bar may touch an edge of the value axis.
        EXPECT_LT(chart.low, point.value - *point.standardError);
        EXPECT_GT(chart.high, point.value + *point.standardError);
      }
    }
  }
  // pH0 runs from 6.3917 - 0.0129 to the outlier's 8.2 + 0.01, padded by a twentieth.
  const double spread = 8.21 - 6.3788;
  EXPECT_NEAR(charts->charts[0].low, 6.3788 - spread / 20, 1e-12);
  EXPECT_NEAR(charts->charts[0].high, 8.21 + spread / 20, 1e-12);
  // The time axis: the first to the latest calibration drawn, and a
  // twentieth of that on either side.
  const std::chrono::seconds pad(static_cast<std::int64_t>(std::ceil(days * 86400 / 20)));
  EXPECT_EQ(charts->from, At("2024-01-08T09:15:00Z") - pad);
  EXPECT_EQ(charts->to, At("2024-04-23T13:30:00Z") + pad);
}

// A two-point recalibration measured the plateaus only: it is drawn apart on
// their charts, not on pH0's, and pH0's line stays over the calibrations that
// measured it.
TEST(HistoryCharts, ARecalibrationShowsOnlyWhatItMeasured) {
  std::vector<Entry> entries = History();
  // Its pH0 and dpH equal entry 6's. Only the values at indices 0 and 1 (charts 1 and 2) are new,
  // and `measured` marks just those two.
  Entry recalibration = Calibration(9, "2024-05-20T00:00:00Z", {0.36, 2.71, 6.3917, 0.8491},
                                    {0.0038, 0.0119, 0.0129, 0.0169});
  recalibration.kind = CalibrationKind::Recalibration;
  recalibration.base = 6;
  recalibration.measured = {true, true, false, false};
  entries.push_back(recalibration);
  const std::optional<HistoryCharts> charts = HistoryChartsOf(entries, DriftOf(entries));
  ASSERT_TRUE(charts);
  const ParameterChart& ph0 = charts->charts[0];
  // pH0's chart keeps the six full calibrations and shows no recalibration, since the
  // recalibration did not measure pH0.
  EXPECT_EQ(Ids(ph0.active), (std::vector<EntryId>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(ph0.recalibrations.empty());
  ASSERT_TRUE(ph0.drift);
  EXPECT_EQ(ph0.drift->to, At("2024-04-23T13:30:00Z"));
  // The same start value as without the recalibration: pH0's line is untouched.
  EXPECT_NEAR(ph0.drift->valueFrom, 6.803504668585013, 1e-12);
  for (const size_t c : {size_t{1}, size_t{2}}) {
    const ParameterChart& plateau = charts->charts[c];
    EXPECT_EQ(Ids(plateau.active), (std::vector<EntryId>{1, 2, 3, 4, 5, 6}));
    // On the plateau charts the recalibration is a series of its own, not an active point.
    EXPECT_EQ(Ids(plateau.recalibrations), (std::vector<EntryId>{9}));
    ASSERT_TRUE(plateau.drift);
    // The plateau line now runs on to the recalibration's date, past the last full calibration.
    EXPECT_EQ(plateau.drift->to, At("2024-05-20T00:00:00Z"));
    // The axis must also hold the recalibration's value. Its 0.36 and 2.71 lie below every active
    // point on those charts.
    EXPECT_GT(plateau.high, plateau.recalibrations[0].value);
    EXPECT_LT(plateau.low, plateau.recalibrations[0].value);
  }
}

// Small histories whose axes would collapse or whose values cannot all be drawn.
struct RangeCase {
  std::string name;
  std::vector<Entry> entries;
  std::vector<EntryId> drawn;  // pH0's active points
  double low;                  // pH0's axis
  double high;
  std::chrono::seconds before;  // the time axis around the first and the last point
};

class HistoryChartRangeTest : public ::testing::TestWithParam<RangeCase> {};

// Each case is small enough that pH0 gets no drift line, so its axis comes from the points and
// their bars alone. The time axis is padded by `before` around the first and last drawn point and
// may never be empty.
TEST_P(HistoryChartRangeTest, KeepsEveryAxisOpenAroundWhatIsDrawn) {
  const RangeCase& c = GetParam();
  const std::optional<HistoryCharts> charts = HistoryChartsOf(c.entries, DriftOf(c.entries));
  ASSERT_TRUE(charts);
  const ParameterChart& ph0 = charts->charts[0];
  EXPECT_EQ(Ids(ph0.active), c.drawn);
  EXPECT_FALSE(ph0.drift);
  EXPECT_NEAR(ph0.low, c.low, 1e-12);
  EXPECT_NEAR(ph0.high, c.high, 1e-12);
  EXPECT_EQ(charts->from, ph0.active.front().at - c.before);
  EXPECT_EQ(charts->to, ph0.active.back().at + c.before);
  EXPECT_LT(charts->from, charts->to);
}

// A pH0 that is not a number is to be left off the chart rather than spoil its range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::chrono::seconds kDay(86400);

// A single value with a bar is padded by a twentieth of the bar's span (0.04 / 20 = 0.002).
// Without a bar it gets a hundredth of itself (0.068), and a zero value gets 0.01 either side.
// Otherwise the padding is a twentieth of the spread (0.2 / 20 = 0.01). Time pads a twentieth of
// the span (1 day → 4320 s, 10 days → 43200 s, 20 days → a day), or a day when all points share a
// moment. Equal times come back ordered by id, and errors of 0, −0.5 or infinity draw no bar.
INSTANTIATE_TEST_SUITE_P(
    Histories, HistoryChartRangeTest,
    ::testing::Values(
        RangeCase{"one_calibration_with_its_error",
                  {Calibration(1, "2024-01-08T09:15:00Z", {0.42, 3.13, 6.8, 0.85},
                               {0.004, 0.012, 0.02, 0.017})},
                  {1},
                  6.78 - 0.002,
                  6.82 + 0.002,
                  kDay},
        RangeCase{"one_calibration_without_errors",
                  {Calibration(1, "2024-01-08T09:15:00Z", {0.42, 3.13, 6.8, 0.85}, {})},
                  {1},
                  6.8 - 0.068,
                  6.8 + 0.068,
                  kDay},
        RangeCase{"equal_values_at_zero",
                  {Calibration(1, "2024-01-08T09:15:00Z", {0.42, 3.13, 0.0, 0.85}, {}),
                   Calibration(2, "2024-01-09T09:15:00Z", {0.42, 3.13, 0.0, 0.85}, {})},
                  {1, 2},
                  -0.01,
                  0.01,
                  std::chrono::seconds(4320)},
        RangeCase{"two_at_one_moment",
                  {Calibration(2, "2024-01-08T09:15:00Z", {0.42, 3.13, 6.9, 0.85}, {}),
                   Calibration(1, "2024-01-08T09:15:00Z", {0.42, 3.13, 6.7, 0.85}, {})},
                  {1, 2},
                  6.7 - 0.01,
                  6.9 + 0.01,
                  kDay},
        RangeCase{"a_value_that_is_not_finite_is_left_out",
                  {Calibration(1, "2024-01-08T09:15:00Z", {0.42, 3.13, 6.8, 0.85}, {}),
                   Calibration(2, "2024-01-18T09:15:00Z", {0.42, 3.13, kNaN, 0.85}, {}),
                   Calibration(3, "2024-01-28T09:15:00Z", {0.42, 3.13, 7.0, 0.85}, {})},
                  {1, 3},
                  6.8 - 0.01,
                  7.0 + 0.01,
                  kDay},
        RangeCase{"errors_that_are_no_errors_draw_no_bar",
                  {Calibration(1, "2024-01-08T09:15:00Z", {0.42, 3.13, 6.8, 0.85},
                               {0.0, 0.0, -0.5, 0.0}),
                   Calibration(2, "2024-01-18T09:15:00Z", {0.42, 3.13, 7.0, 0.85},
                               {0.0, 0.0, INFINITY, 0.0})},
                  {1, 2},
                  6.8 - 0.01,
                  7.0 + 0.01,
                  std::chrono::seconds(43200)}),
    testing::CaseName());

TEST(HistoryCharts, ManyCalibrationsAreDrawnWithoutErrorBars) {
  std::vector<Entry> entries;
  for (EntryId id = 1; id <= static_cast<EntryId>(kMaxErrorBars) + 1; ++id) {
    // Without dpH's standard error: no drift line, whose rounding would narrow the axis.
    entries.push_back(Calibration(id, "2024-01-08T09:15:00Z", {0.42, 3.13, 6.8, 0.85},
                                  {0.004, 0.012, 0.5, std::nullopt}));
    // Adds id days to the common base time, so each id is one day later than the one before.
    entries.back().created += std::chrono::hours(24 * id);
  }
  const std::optional<HistoryCharts> many = HistoryChartsOf(entries, DriftOf(entries));
  ASSERT_TRUE(many);
  EXPECT_FALSE(many->charts[0].errorBars);
  EXPECT_EQ(many->charts[0].active.size(), kMaxErrorBars + 1);
  // Without bars the axis is the points' own: all 6.8, a hundredth of it either side.
  EXPECT_NEAR(many->charts[0].low, 6.8 - 0.068, 1e-12);

  // At exactly kMaxErrorBars the bars come back. 6.8 ± 0.5 spans 6.3 to 7.3, a spread of 1.0, so
  // the padding is 0.05.
  entries.pop_back();
  const std::optional<HistoryCharts> some = HistoryChartsOf(entries, DriftOf(entries));
  EXPECT_TRUE(some->charts[0].errorBars);
  EXPECT_NEAR(some->charts[0].low, 6.3 - 0.05, 1e-12);
}

// Neither an empty history nor an entry without parameters yields charts. The result is empty
// rather than a set of blank charts.
TEST(HistoryCharts, NothingToDrawGivesNoCharts) {
  EXPECT_FALSE(HistoryChartsOf({}, DriftOf({})));
  std::vector<Entry> exponential(1);
  exponential[0].id = 1;
  EXPECT_FALSE(HistoryChartsOf(exponential, DriftOf(exponential)));
}

}  // namespace
}  // namespace kalvory
