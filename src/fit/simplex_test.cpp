// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/simplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

using testing::ScriptedDialogs;

// The sigmoid model over the given points.
FitState SigmoidState(const std::vector<testing::Point>& points) {
  FitState state;
  SetUpSigmoidModel(state);
  testing::AddPoints(state, points);
  return state;
}

// Twelve points of the test sigmoid without noise.
FitState SyntheticSigmoid() {
  return SigmoidState(testing::SigmoidTable(12));
}

struct Harness {
  FitState state;
  ScriptedDialogs dialogs;
  // The model is resolved from state while the members are built; this works because state is
  // declared first and so already holds the constructor's argument.
  Model model = ResolveModel(state);
  int calls = 0;
  // The lambda captures this, so a copied or moved Harness would still evaluate and count through
  // the original. Every evaluation adds one to calls, which lets the tests compare their own count
  // with the count SimplexFit reports.
  Objective objective = [this](const ParamVector& v) {
    ++calls;
    return SumSq(state, model, v, dialogs);
  };
  // Rows 1..5 of p hold the vertices and columns 1..4 hold their parameters. y[k] is the value of
  // row k. Index 0 of each is left at zero.
  SimplexMatrix p{};
  VertexValues y{};

  explicit Harness(FitState s) : state(std::move(s)) {}

  // Each vertex k goes to row k+1 and is evaluated there. For kStart that is five evaluations.
  // calls is then reset, so later counts hold only the search's own evaluations.
  void Start(const std::vector<std::vector<double>>& vertices) {
    for (size_t k = 0; k < vertices.size(); ++k) {
      for (size_t j = 0; j < vertices[k].size(); ++j) p[k + 1][j + 1] = vertices[k][j];
      y[k + 1] = objective(p[k + 1]);
    }
    calls = 0;
  }
};

// There are five vertices for four parameters. The first is the full start; each of the others
// keeps one of its coordinates and sets the rest to 1e-5.
const std::vector<std::vector<double>> kStart = {{0.3, 3.0, 7.0, 0.58},
                                                 {0.3, 1e-5, 1e-5, 1e-5},
                                                 {1e-5, 3.0, 1e-5, 1e-5},
                                                 {1e-5, 1e-5, 7.0, 1e-5},
                                                 {1e-5, 1e-5, 1e-5, 0.58}};

TEST(SumSq, AddsSquaredResidualsAndFailsOnOverflow) {
  ScriptedDialogs dialogs;
  FitState state = SigmoidState({{7.0, 1.0}, {8.0, 2.0}});
  ParamVector p{};
  p[1] = 1.0;
  p[2] = 1.0;  // a flat sigmoid at 1 (plus 1e-30)
  p[3] = 7.0;
  p[4] = 1.0;
  // With a = b = 1 the sigmoid's fraction has a zero numerator, so the model is 1 + 1e-30, which
  // is 1 in double. The residuals at y = 1 and y = 2 are 0 and 1, so the sum is 0 + 1 = 1.
  EXPECT_DOUBLE_EQ(SumSq(state, ResolveModel(state), p, dialogs), 1.0);
  state.YData[2] = 1e200;
  // 1e200 − 1 squared is about 1e400, which is not finite, so TryPow fails and the sum ends at
  // kFailedSumSq.
  EXPECT_EQ(SumSq(state, ResolveModel(state), p, dialogs), kFailedSumSq);
  state.YData[2] = 1e154;  // squares stay finite, their sum overflows and flows on
  state.YData[1] = 1e154;
  // The data is indexed from 1 and read only up to NData, so adding a point takes both the
  // push_back and the new count.
  state.XData.push_back(9.0);
  state.YData.push_back(1e154);
  state.NData = 3;
  EXPECT_EQ(SumSq(state, ResolveModel(state), p, dialogs), INFINITY);
}

TEST(SumSq, NoDataGivesZeroAndANaNModelValueFails) {
  ScriptedDialogs dialogs;
  FitState state = SigmoidState({});
  ParamVector p{};
  EXPECT_EQ(SumSq(state, ResolveModel(state), p, dialogs), 0.0);
  state = SigmoidState({{7.0, 1.0}});
  p[3] = 7.0;  // d = 0 at x = c: 0/0
  // The NaN from 0/0 passes through exp into the model value and then the residual. TryPow's
  // square of it is not finite, so the sum fails.
  EXPECT_EQ(SumSq(state, ResolveModel(state), p, dialogs), kFailedSumSq);
}

TEST(SumSq, SingleTermLoopAgreesWithGeneralEvaluation) {
  // The same model as two terms (a constant 0 plus the sigmoid) takes the
  // general path; both must give the identical sum.
  ScriptedDialogs dialogs;
  FitState single = SyntheticSigmoid();
  single.YData[3] += 0.05;
  FitState pair = single;
  pair.NTerms = 2;
  pair.TermName[1] = "a";
  pair.TermName[2] = std::string(CatalogName(kSigmoidIndex));
  // With the sigmoid starting at slot 2, its four parameters sit one place later in shifted. Slot
  // 1, the first term's parameter, stays 0.
  pair.TermStart[2] = 2;
  ParamVector p{}, shifted{};
  const double values[] = {0.3, 3.0, 7.0, 0.58};
  for (int j = 1; j <= 4; ++j) {
    p[j] = values[j - 1];
    shifted[j + 1] = values[j - 1];
  }
  // Exact equality is required: both paths must add the same squares in the same order.
  EXPECT_EQ(SumSq(single, ResolveModel(single), p, dialogs),
            SumSq(pair, ResolveModel(pair), shifted, dialogs));
}

TEST(SumSq, SingleTermLoopAgreesWithGeneralEvaluationWhenTheSumIsNotFinite) {
  // The one-term loop checks squares only when its sum is not finite; each
  // way of getting there must still end as the general loop ends.
  struct Case {
    const char* name;
    std::vector<double> ys;  // at pH 7, 8, 9, ... against a flat model at 1
    double expected;
  };
  // Traces: in the third case the unchecked pass reaches infinity at the third point, so the
  // checked pass runs and fails at 1e200. In the fourth, infinity plus the NaN square is NaN,
  // which is not finite, so the checked pass runs and fails on the NaN residual.
  const Case cases[] = {
      {"square_overflows", {1.0, 1e200}, kFailedSumSq},
      {"sum_overflows", {1e154, 1e154, 1e154}, INFINITY},
      {"square_overflows_after_the_sum_did", {1e154, 1e154, 1e154, 1e200}, kFailedSumSq},
      {"nan_after_the_sum_overflowed", {1e154, 1e154, 1e154, std::nan("")}, kFailedSumSq},
  };
  for (const Case& c : cases) {
    std::vector<testing::Point> points;
    for (size_t i = 0; i < c.ys.size(); ++i)
      points.push_back({7.0 + static_cast<double>(i), c.ys[i]});
    ScriptedDialogs dialogs;
    FitState single = SigmoidState(points);
    FitState pair = single;
    pair.NTerms = 2;
    pair.TermName[1] = "a";
    pair.TermName[2] = std::string(CatalogName(kSigmoidIndex));
    pair.TermStart[2] = 2;
    // Slot 0 is unused. a = b = 1, c = 7, d = 1 gives the flat model at 1, and shifted holds the
    // same values one slot later.
    const ParamVector p{0.0, 1.0, 1.0, 7.0, 1.0};
    const ParamVector shifted{0.0, 0.0, 1.0, 1.0, 7.0, 1.0};
    EXPECT_EQ(SumSq(single, ResolveModel(single), p, dialogs), c.expected) << c.name;
    EXPECT_EQ(SumSq(pair, ResolveModel(pair), shifted, dialogs), c.expected) << c.name;
  }
}

TEST(RankVertices, TiesAndNaN) {
  struct Case {
    const char* name;
    std::vector<double> values;
    int ilo, ihi, inhi;
  };
  const Case cases[] = {
      {"all_equal", {5, 5, 5}, 3, 2, 1},
      {"distinct", {1, 3, 2}, 1, 2, 3},
      {"first_is_worst", {9, 1, 2}, 2, 1, 3},
      {"nan_makes_every_later_vertex_low", {1, std::nan(""), 2}, 3, 2, 3},
      {"equal_lows_last_wins", {1, 4, 1, 3}, 3, 2, 4},
  };
  for (const Case& c : cases) {
    VertexValues y{};
    for (size_t k = 0; k < c.values.size(); ++k) y[k + 1] = c.values[k];
    // The second argument is one less than the number of vertices, as in the calls
    // RankVertices(h.y, 4) with five vertices below.
    const SimplexRanking r = RankVertices(y, static_cast<int>(c.values.size()) - 1);
    EXPECT_EQ(r.ilo, c.ilo) << c.name;
    EXPECT_EQ(r.ihi, c.ihi) << c.name;
    EXPECT_EQ(r.inhi, c.inhi) << c.name;
  }
}

TEST(SimplexMove, ReflectsTheWorstVertexThroughTheCentroidOfTheOthers) {
  Harness h(SyntheticSigmoid());
  h.Start(kStart);
  ParamVector psum{};
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 4; ++j) psum[j] += h.p[k][j];
  const int worst = RankVertices(h.y, 4).ihi;
  const ParamVector before = h.p[worst];
  ParamVector expected{};
  // With factor −1 the trial is 2·centroid − worst, where the centroid is (psum − worst)/4 over
  // the other four vertices.
  for (int j = 1; j <= 4; ++j) expected[j] = 2 * (psum[j] - before[j]) / 4 - before[j];

  const double ytry = SimplexMove(h.p, h.y, psum, 4, worst, -1.0, h.objective);

  EXPECT_EQ(h.calls, 1);
  EXPECT_NEAR(ytry, h.objective(expected), 1e-12);
  // The checks below need the trial to have replaced the worst row. psum must then still equal
  // each column's sum over all five rows.
  ASSERT_LT(ytry, 1e30);
  for (int j = 1; j <= 4; ++j) {
    EXPECT_NEAR(h.p[worst][j], expected[j], 1e-12);
    double sum = 0;
    for (int k = 1; k <= 5; ++k) sum += h.p[k][j];
    EXPECT_NEAR(psum[j], sum, 1e-12);
  }
}

TEST(SimplexMove, KeepsTheVertexWhenTheTrialIsNoBetter) {
  Harness h(SyntheticSigmoid());
  h.Start(kStart);
  ParamVector psum{};
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 4; ++j) psum[j] += h.p[k][j];
  const int best = RankVertices(h.y, 4).ilo;
  const SimplexMatrix before = h.p;
  const double value = h.y[best];
  // Moving the best vertex away from the others makes it worse.
  const double ytry = SimplexMove(h.p, h.y, psum, 4, best, 2.0, h.objective);
  // A trial that is no better leaves the matrix, the value and psum's rows untouched. It still
  // costs one evaluation.
  EXPECT_GE(ytry, value);
  EXPECT_EQ(h.p, before);
  EXPECT_EQ(h.y[best], value);
}

TEST(SimplexFit, ZeroToleranceRunsToTheLimitAndCountsEveryEvaluation) {
  Harness h(SyntheticSigmoid());
  h.Start(kStart);
  std::vector<int32_t> shown;
  const SimplexResult result =
      SimplexFit(h.p, h.y, 4, h.objective,
                 {.ftol = 0.0, .limit = 1000, .onCount = [&](int32_t c) { shown.push_back(c); }});
  EXPECT_EQ(result.stop, SimplexStop::LimitReached);
  EXPECT_EQ(result.message, "No conversion after Max Iters");
  // With ftol 0 the search cannot stop by converging here. The bounds let the count pass the limit
  // of 1000 by at most n + 1 = 5 within the last step.
  EXPECT_GE(result.count, 1000);
  EXPECT_LE(result.count, 1000 + 4 + 1);
  // Every objective call, including reflections, must be counted in result.count.
  EXPECT_EQ(result.count, h.calls);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 2);
  EXPECT_LE(shown.back(), result.count);
}

TEST(SimplexFit, LimitZeroReturnsAtOnceWithNothingMoved) {
  Harness h(SyntheticSigmoid());
  h.Start(kStart);
  const SimplexMatrix before = h.p;
  const SimplexResult result = SimplexFit(h.p, h.y, 4, h.objective, {.ftol = 0.0, .limit = 0});
  EXPECT_EQ(result.stop, SimplexStop::LimitReached);
  // A limit of 0 stops before any evaluation, so calls stays 0 and p is unchanged.
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(h.calls, 0);
  EXPECT_EQ(h.p, before);
}

TEST(SimplexFit, ConvergesToTheBestVertexInRowOne) {
  Harness h(SyntheticSigmoid());
  h.Start(kStart);
  const SimplexResult result =
      SimplexFit(h.p, h.y, 4, h.objective, {.ftol = 1e-10, .limit = 200000});
  ASSERT_EQ(result.stop, SimplexStop::Converged);
  EXPECT_TRUE(result.message.empty());
  // On convergence row 1 holds the lowest value. That value is exactly the fresh objective of
  // p[1], so the row and its value agree.
  for (int k = 2; k <= 5; ++k) EXPECT_LE(h.y[1], h.y[k]);
  EXPECT_EQ(h.objective(h.p[1]), h.y[1]);
  // Slots 3 and 4 hold c and d, which are checked against entries 2 and 3 of the zero-based truth.
  EXPECT_NEAR(h.p[1][3], testing::kSigmoidTruth[2], 1e-3);
  EXPECT_NEAR(h.p[1][4], testing::kSigmoidTruth[3], 1e-3);
}

TEST(SimplexFit, EqualValuesConvergeAtOnceWithTheLastLowFirst) {
  Harness h(SigmoidState({}));  // no data: every vertex has the value 0
  h.Start(kStart);
  const SimplexResult result = SimplexFit(h.p, h.y, 4, h.objective, {.ftol = 1e-6, .limit = 100});
  EXPECT_EQ(result.stop, SimplexStop::Converged);
  EXPECT_EQ(result.count, 0);
  // Every value is 0, so the last vertex is the low one, as in equal_lows_last_wins. It is swapped
  // with row 1: row 1 now has vertex 5's 0.58, and row 5 has vertex 1's 0.3.
  EXPECT_EQ(h.p[1][4], 0.58);  // vertex 5 swapped into row 1
  EXPECT_EQ(h.p[5][1], 0.3);
}

TEST(SimplexFit, ANaNSpreadEndsTheSearchAsConverged) {
  Harness h(SyntheticSigmoid());
  h.Start(kStart);
  h.y[2] = std::nan("");
  const SimplexResult result = SimplexFit(h.p, h.y, 4, h.objective, {.ftol = 0.0, .limit = 100});
  // A NaN value is expected to end the search as converged before any evaluation, not to keep it
  // running to the limit.
  EXPECT_EQ(result.stop, SimplexStop::Converged);
  EXPECT_EQ(result.count, 0);
}

TEST(SimplexFit, RefusesParameterCountsItCannotHold) {
  Harness h(SyntheticSigmoid());
  for (int n : {0, 10, 19}) {
    // No Start is needed: a refused count must return before touching p, y or the objective.
    const SimplexResult result = SimplexFit(h.p, h.y, n, h.objective, {.limit = 100});
    EXPECT_EQ(result.stop, SimplexStop::Refused) << n;
    EXPECT_EQ(result.message, kTooManyParamsMessage);
  }
  EXPECT_EQ(h.calls, 0);
}

TEST(RunningCountText, LeadsWithABlank) {
  // The count's text starts with a single blank before the digits.
  EXPECT_EQ(RunningCountText(42), " 42");
}

}  // namespace
}  // namespace kalvory
