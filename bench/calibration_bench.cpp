// The fit is the one costly operation. BM_SigmoidFloor is the floor: a plain
// loop making as many sigmoid evaluations and squared residuals as the
// default calibration run; BM_DefaultCalibration should stay close to it.

#include <benchmark/benchmark.h>

#include <cmath>

#include "base/testing/scripted_dialogs.h"
#include "fit/calibration.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

// Evaluations of a default run: the 50000 counted ones and the five of the
// starting simplex.
constexpr int kDefaultRunEvaluations = 50000 + 5;

// A noisy sigmoid sampled at n points between pH 3 and 11.
FitState SigmoidTable(int n) {
  FitState state;
  SetUpSigmoidModel(state);
  for (int i = 0; i < n; ++i) {
    const double x = 3.0 + 8.0 * i / (n - 1);
    const double noise = 0.01 * std::sin(7.3 * i);
    state.XData.push_back(x);
    state.YData.push_back((0.312 - 2.941) / (1 + std::exp((x - 7.083) / 0.587)) + 2.941 + noise);
    ++state.NData;
  }
  return state;
}

constexpr double kStartValues[] = {0.0, 0.3, 3.0, 7.0, 0.58};

void BM_SumSq(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  const Model model = ResolveModel(state);
  testing::ScriptedDialogs dialogs;
  ParamVector p{};
  for (int j = 1; j <= 4; ++j) p[j] = kStartValues[j];
  for (auto _ : bench) {
    benchmark::DoNotOptimize(SumSq(state, model, p, dialogs));
    p[3] += 1e-12;  // a new vector each time, as in a search
  }
}
BENCHMARK(BM_SumSq)->Arg(10)->Arg(40);

void BM_DefaultCalibration(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  testing::ScriptedDialogs dialogs;
  int32_t shown = 0;
  const CountCallback show = [&shown](int32_t count) { shown = count; };
  for (auto _ : bench) {
    const CalibrationResult result = RunCalibration(state, kStartValues, {}, show, dialogs);
    benchmark::DoNotOptimize(result.sumOfSquares);
  }
  benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_DefaultCalibration)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_SigmoidFloor(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  double a = kStartValues[1];
  const double b = kStartValues[2], c = kStartValues[3], d = kStartValues[4];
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
