// SPDX-License-Identifier: GPL-3.0-or-later
// The fit is the one costly operation. BM_SigmoidFloor is the floor: a plain
// loop making as many sigmoid evaluations and squared residuals as the
// default calibration run; BM_DefaultCalibration should stay close to it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/calibration.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

// Evaluations of a default run: the counted ones that the default maximum of
// iterations allows and the five of the starting simplex.
const int kDefaultRunEvaluations = EvaluationLimit(kDefaultMaxItersText) + kSlotsPerTerm + 1;

// The test sigmoid sampled at n points between pH 3 and 11, with noise.
FitState SigmoidTable(int n) {
  FitState state;
  SetUpSigmoidModel(state);
  testing::AddPoints(state, testing::SigmoidTable(n, 0.01));
  return state;
}

// The start-up initial values in slots 1 to 4 of a parameter vector.
ParamVector StartValues() {
  ParamVector p{};
  std::copy(kStartUpInitialValues.begin(), kStartUpInitialValues.end(), p.begin() + 1);
  return p;
}

void BM_SumSq(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  const Model model = ResolveModel(state);
  testing::ScriptedDialogs dialogs;
  ParamVector p = StartValues();
  for (auto _ : bench) {
    benchmark::DoNotOptimize(SumSq(state, model, p, dialogs));
    p[3] += 1e-12;  // a new vector each time, as in a search
  }
}
BENCHMARK(BM_SumSq)->Arg(10)->Arg(40);

void BM_DefaultCalibration(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  testing::ScriptedDialogs dialogs;
  const ParamVector initial = StartValues();
  int32_t shown = 0;
  const CountCallback show = [&shown](int32_t count) { shown = count; };
  for (auto _ : bench) {
    const CalibrationResult result = RunCalibration(state, initial, {}, show, dialogs);
    benchmark::DoNotOptimize(result.sumOfSquares);
  }
  benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_DefaultCalibration)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_SigmoidFloor(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  const auto [startA, b, c, d] = kStartUpInitialValues;
  double a = startA;
  for (auto _ : bench) {
    double total = 0.0;
    for (int evaluation = 0; evaluation < kDefaultRunEvaluations; ++evaluation) {
      double sum = 0.0;
      for (int i = 1; i <= state.NData; ++i) {
        const double model = (a - b) / (std::exp((state.XData[i] - c) / d) + 1.0) + b + 1e-30;
        const double r = state.YData[i] - model;
        sum += r * r;
      }
      total += sum;
      a += 1e-12;  // keep each pass distinct
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_SigmoidFloor)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvory
