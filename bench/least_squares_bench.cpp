// SPDX-License-Identifier: GPL-3.0-or-later
// The self-starting least-squares fit against the default search, on the
// 40-point example table (p02) in the same run: BM_LeastSquaresFit should
// stay under 0.2 ms and at least 30 times faster than BM_DefaultSimplexFit;
// BM_MethodLmCalibration is the same fit as `--fit --method lm` runs it (the
// self-start from the state, then the calibration result).

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/calibration.h"
#include "fit/least_squares_calibration.h"
#include "fit/model_builder.h"
#include "fit/model_least_squares.h"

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

void BM_LeastSquaresFit(benchmark::State& bench) {
  const FitState state = ExampleTable("p02");
  for (auto _ : bench) {
    const LeastSquaresResult result = FitStateLeastSquares(state, std::nullopt);
    benchmark::DoNotOptimize(result.sumOfSquares);
  }
}
BENCHMARK(BM_LeastSquaresFit)->Unit(benchmark::kMicrosecond);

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
