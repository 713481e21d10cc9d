// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/testing/recording_surface.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/catalog.h"

namespace kalvory {
namespace {

using testing::RecordingSurface;
using testing::ScriptedDialogs;

// The plot area of the window, in twips.
constexpr float kWidth = 7095.0F;
constexpr float kHeight = 4575.0F;
// Both scale factors are float products, 0.99 or 0.97 times a float size, widened only afterwards.
// The expected coordinates therefore carry the same single-precision rounding as the plot size.
constexpr double kPW = static_cast<double>(0.99F * kWidth);
constexpr double kPH = static_cast<double>(0.97F * kHeight);

// One term, "a*x", whose only parameter starts at slot 1, with the catalogue registered first.
// Every test's curve is then a straight line through the origin with slope p[1].
FitState Points(const std::vector<testing::Point>& points) {
  FitState state;
  for (std::string_view registration : kCatalogRegistrations) AddTerm(state, registration);
  state.NTerms = 1;
  state.TermName[1] = "a*x";
  state.TermStart[1] = 1;
  state.NParams = 1;
  testing::AddPoints(state, points);
  return state;
}

// ParamVector slots count from 1, as GraphData's initial values do (slots 1..NParams), so slot 0
// stays zero.
ParamVector Slope(double a) {
  ParamVector p{};
  p[1] = a;
  return p;
}

// The data spans x 7..10 and y 0.2..0.6. The first point (7, 0.2) therefore lands at the
// bottom-left corner (0, PH), and the fourth, (10, 0.6), at the top-right corner (PW, 0).
TEST(GraphData, ScalesThePointsToFillTheArea) {
  FitState state = Points({{7, 0.2}, {8, 0.3}, {9, 0.5}, {10, 0.6}});
  RecordingSurface surface(kWidth, kHeight);
  ScriptedDialogs dialogs;
  ASSERT_TRUE(GraphData(state, surface, Slope(0.06), dialogs));

  EXPECT_EQ(state.PlotXMin, 7);
  EXPECT_EQ(state.PlotXMax, 10);
  EXPECT_EQ(state.PlotYMin, 0.2);
  EXPECT_EQ(state.PlotYMax, 0.6);
  EXPECT_EQ(surface.clears, 1);
  // At least four, not exactly four, because the initial curve adds its own starting dot after the
  // points.
  ASSERT_GE(surface.dots.size(), 4U);
  EXPECT_FLOAT_EQ(surface.dots[0].x, 0.0F);
  EXPECT_FLOAT_EQ(surface.dots[0].y, static_cast<float>(kPH));
  EXPECT_FLOAT_EQ(surface.dots[3].x, static_cast<float>(kPW));
  EXPECT_FLOAT_EQ(surface.dots[3].y, 0.0F);
  EXPECT_EQ(surface.dots[0].width, kPointWidth);
  // Points are drawn with no colour argument, so the recorded colour is expected to be kForeColor.
  EXPECT_EQ(surface.dots[0].color, kForeColor);
  EXPECT_TRUE(dialogs.messages.empty());
}

// With NData = 4 the curve is sampled at x = 7, 8, 9, 10 and sample k lands at PW (k - 1) / 3.
// Segment k ends at x = 8 + k. For x = 8 the slope 0.06 gives 0.48, (0.48 - 0.2) / 0.4 = 0.7, so
// y2 = 0.3 PH.
TEST(GraphData, DrawsTheInitialCurveThroughOneSamplePerPoint) {
  FitState state = Points({{7, 0.2}, {8, 0.3}, {9, 0.5}, {10, 0.6}});
  RecordingSurface surface(kWidth, kHeight);
  ScriptedDialogs dialogs;
  GraphData(state, surface, Slope(0.06), dialogs);

  // The curve starts with a dot at the left edge, then three segments.
  ASSERT_EQ(surface.dots.size(), 5U);
  // dots[4] follows the four point dots and is the curve's start at the left edge.
  EXPECT_EQ(surface.dots[4].color, kInitialCurveColor);
  EXPECT_EQ(surface.dots[4].width, kCurveWidth);
  ASSERT_EQ(surface.lines.size(), 3U);
  for (int k = 0; k < 3; ++k) {
    const double x = 8.0 + k;
    // The tolerances allow for the recording surface storing coordinates in float.
    EXPECT_NEAR(surface.lines[k].x2, kPW * (k + 1) / 3, 1e-3);
    EXPECT_NEAR(surface.lines[k].y2, kPH * (1 - (0.06 * x - 0.2) / 0.4), 1e-2);
    EXPECT_EQ(surface.lines[k].color, kInitialCurveColor);
  }
  // The first segment starts from the curve's starting dot at x = 0.
  EXPECT_FLOAT_EQ(surface.lines[0].x1, 0.0F);
}

TEST(GraphData, WithoutInitialValuesDrawsThePointsOnly) {
  FitState state = Points({{7, 0.2}, {8, 0.3}, {9, 0.5}, {10, 0.6}});
  RecordingSurface surface(kWidth, kHeight);
  ScriptedDialogs dialogs;
  // Without initial values only the four point dots are drawn.
  ASSERT_TRUE(GraphData(state, surface, std::nullopt, dialogs));
  EXPECT_EQ(surface.dots.size(), 4U);
  EXPECT_TRUE(surface.lines.empty());
}

// equal_x has both x = 7 and equal_y has both y = 0.2. Each case uses a fresh surface and fresh
// dialogs, so zero clears and exactly one message are checked per case.
TEST(GraphData, NoExtentKeepsTheOldDrawing) {
  struct Case {
    const char* name;
    std::vector<testing::Point> points;
  };
  const Case cases[] = {{"equal_x", {{7, 0.2}, {7, 0.3}}}, {"equal_y", {{7, 0.2}, {8, 0.2}}}};
  for (const Case& c : cases) {
    FitState state = Points(c.points);
    RecordingSurface surface(kWidth, kHeight);
    ScriptedDialogs dialogs;
    EXPECT_FALSE(GraphData(state, surface, Slope(1), dialogs)) << c.name;
    EXPECT_EQ(surface.clears, 0) << c.name;
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"There seems to be no valid data"});
  }
}

// Both y values lie above 9999999, so no point lowers PlotYMin below its starting value. (2e7 -
// 9999999) / (3e7 - 9999999) is about 0.5, which puts the lowest point near the middle height
// rather than at PH.
TEST(GraphData, HugeValuesKeepTheStartingExtent) {
  FitState state = Points({{7, 2e7}, {8, 3e7}});
  RecordingSurface surface(kWidth, kHeight);
  ScriptedDialogs dialogs;
  GraphData(state, surface, std::nullopt, dialogs);
  EXPECT_EQ(state.PlotYMin, 9999999);
  EXPECT_EQ(state.PlotYMax, 3e7);
  // The lowest point no longer reaches the bottom edge.
  EXPECT_NEAR(surface.dots[0].y, kPH * (1 - (2e7 - 9999999) / (3e7 - 9999999)), 1e-2);
}

// One point fails NData >= 2. With two points, Loading alone turns the answer false.
TEST(CanPlot, NeedsTwoPointsAndAFinishedStart) {
  EXPECT_FALSE(CanPlot(Points({{7, 0.2}})));
  FitState state = Points({{7, 0.2}, {8, 0.3}});
  EXPECT_TRUE(CanPlot(state));
  state.Loading = true;
  EXPECT_FALSE(CanPlot(state));
}

// GraphFit keeps the extents from GraphData (7..10, 0.2..0.6) even after the term and parameter
// change. It is also expected never to clear, so clears stays at GraphData's 1.
TEST(GraphFit, DrawsTheFittedCurveOnTopAndSkipsWildSamples) {
  FitState state = Points({{7, 0.2}, {8, 0.3}, {9, 0.5}, {10, 0.6}});
  RecordingSurface surface(kWidth, kHeight);
  ScriptedDialogs dialogs;
  GraphData(state, surface, std::nullopt, dialogs);
  state.TermName[1] = "a/x";
  // With a/x and 1e300 every sample is about 1e299 or more, far above PlotYMax, and the test
  // expects no segment to be recorded for them.
  state.Params[1] = 1e300;  // every sample lies far outside the area
  // GraphFit takes the scale as given; here it is the same PW, PH that GraphData measured.
  GraphFit(state, surface, static_cast<float>(kPW), static_cast<float>(kPH), dialogs);
  EXPECT_EQ(surface.clears, 1);
  EXPECT_TRUE(surface.lines.empty());

  state.TermName[1] = "a*x";
  state.Params[1] = 0.05;
  GraphFit(state, surface, static_cast<float>(kPW), static_cast<float>(kPH), dialogs);
  // Three lines in total means the first GraphFit call added none. The last one ends at x = 10,
  // where 0.05 * 10 = 0.5, (0.5 - 0.2) / 0.4 = 0.75, so y2 = 0.25 PH.
  ASSERT_EQ(surface.lines.size(), 3U);
  EXPECT_EQ(surface.lines[2].color, kFitCurveColor);
  EXPECT_NEAR(surface.lines[2].y2, kPH * (1 - (0.5 - 0.2) / 0.4), 1e-2);
}

}  // namespace
}  // namespace kalvory
