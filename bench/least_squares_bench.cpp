// SPDX-License-Identifier: GPL-3.0-or-later
// The self-starting least-squares fit against the default search, on the
// 40-point example table (p02) in the same run: BM_LeastSquaresFit should
// stay under 0.2 ms and at least 30 times faster than BM_DefaultSimplexFit;
// BM_MethodLmCalibration is the same fit as `--fit --method lm` runs it (the
// self-start from the state, then the calibration result).
// BM_LeastSquaresFit (p02, 40 points) and BM_LeastSquaresFitP10 (12 points)
// should take no longer than Ceres Solver's TinySolver on the same table
// from the same start (BM_TinySolverFit, BM_TinySolverFitP10, built when its
// header is installed).

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/calibration.h"
#include "fit/least_squares_calibration.h"
#include "fit/model_builder.h"
#include "fit/model_least_squares.h"

#ifdef KALVORY_HAVE_TINY_SOLVER
#include "peers/tiny_lm_sigmoid.h"
#endif

namespace kalvory {
namespace {

// An example table (two numbers a line) with the sigmoid model.
FitState ExampleTable(const std::string& name) {
  FitState state;
  SetUpSigmoidModel(state);
  testing::AddPoints(
      state, testing::ReadPoints(std::string(KALVORY_SOURCE_DIR) + "/examples/" + name + ".txt"));
  return state;
}

void LeastSquaresFitOf(benchmark::State& bench, const std::string& table) {
  const FitState state = ExampleTable(table);
  for (auto _ : bench) {
    const LeastSquaresResult result = FitStateLeastSquares(state, std::nullopt);
    benchmark::DoNotOptimize(result.sumOfSquares);
  }
}

void BM_LeastSquaresFit(benchmark::State& bench) {
  LeastSquaresFitOf(bench, "p02");
}
BENCHMARK(BM_LeastSquaresFit)->Unit(benchmark::kMicrosecond);

void BM_LeastSquaresFitP10(benchmark::State& bench) {
  LeastSquaresFitOf(bench, "p10");
}
BENCHMARK(BM_LeastSquaresFitP10)->Unit(benchmark::kMicrosecond);

#ifdef KALVORY_HAVE_TINY_SOLVER
void TinySolverFitOf(benchmark::State& bench, const std::string& table) {
  std::vector<double> x;
  std::vector<double> y;
  for (const testing::Point& point :
       testing::ReadPoints(std::string(KALVORY_SOURCE_DIR) + "/examples/" + table + ".txt")) {
    x.push_back(point.x);
    y.push_back(point.y);
  }
  for (auto _ : bench) {
    const Eigen::Vector4d params = peers::TinySolverFit(x, y);
    benchmark::DoNotOptimize(params.data());
  }
}

void BM_TinySolverFit(benchmark::State& bench) {
  TinySolverFitOf(bench, "p02");
}
BENCHMARK(BM_TinySolverFit)->Unit(benchmark::kMicrosecond);

void BM_TinySolverFitP10(benchmark::State& bench) {
  TinySolverFitOf(bench, "p10");
}
BENCHMARK(BM_TinySolverFitP10)->Unit(benchmark::kMicrosecond);
#endif

void BM_MethodLmCalibration(benchmark::State& bench) {
  const FitState state = ExampleTable("p02");
  for (auto _ : bench) {
    const SelfStart start = SelfStartOf(state);
    const CalibrationResult result = RunLeastSquaresCalibration(state, *start.initial);
    benchmark::DoNotOptimize(result.sumOfSquares);
  }
}
BENCHMARK(BM_MethodLmCalibration)->Unit(benchmark::kMicrosecond);

void BM_DefaultSimplexFit(benchmark::State& bench) {
  const FitState state = ExampleTable("p02");
  testing::ScriptedDialogs dialogs;
  const double initial[] = {0.0, 0.3, 3.0, 7.0, 0.58};
  for (auto _ : bench) {
    const CalibrationResult result = RunCalibration(state, initial, {}, {}, dialogs);
    benchmark::DoNotOptimize(result.sumOfSquares);
  }
}
BENCHMARK(BM_DefaultSimplexFit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvory
