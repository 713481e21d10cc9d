// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis runs after every fit, so it must cost little beside it:
// BM_AnalyseFit of a 40-point table should stay under 5 % of
// BM_DefaultCalibration/40 (calibration_bench.cpp). BM_ReadPh is the core of
// reading raw values as pH, which must manage far more than a million values a
// second; BM_ReadRawValues is the splitting and number reading before it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/testing/scripted_dialogs.h"
#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"
#include "fit/calibration.h"
#include "fit/least_squares_calibration.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

constexpr double kStartValues[] = {0.0, 0.3, 3.0, 7.0, 0.58};

// The table of calibration_bench.cpp: a noisy sigmoid at n points between
// pH 3 and 11.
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

struct FittedTable {
  FitState state;
  CalibrationResult fit;
};

FittedTable FitTable(int n) {
  FittedTable table{SigmoidTable(n), {}};
  testing::ScriptedDialogs dialogs;
  table.fit = RunCalibration(table.state, kStartValues, {}, {}, dialogs);
  return table;
}

void BM_AnalyseFit(benchmark::State& bench) {
  const FittedTable table = FitTable(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    const Analysis analysis = Analyse(table.state, table.fit.params, kStartValues);
    benchmark::DoNotOptimize(analysis.condition);
  }
}
BENCHMARK(BM_AnalyseFit)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

// The least-squares fit that every table gets by default and the analysis
// after it, each on its own, so that their ratio is in one run; the analysis
// without its usable range says what that grid search costs.
void BM_LeastSquaresFitOfTable(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    const SelfStart start = SelfStartOf(state);
    const CalibrationResult fit = RunLeastSquaresCalibration(state, *start.initial);
    benchmark::DoNotOptimize(fit.sumOfSquares);
  }
}
BENCHMARK(BM_LeastSquaresFitOfTable)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_AnalyseLeastSquaresFit(benchmark::State& bench) {
  const FitState state = SigmoidTable(static_cast<int>(bench.range(0)));
  const SelfStart start = SelfStartOf(state);
  const CalibrationResult fit = RunLeastSquaresCalibration(state, *start.initial);
  for (auto _ : bench) {
    const Analysis analysis = Analyse(state, fit.params, *start.initial);
    benchmark::DoNotOptimize(analysis.condition);
  }
}
BENCHMARK(BM_AnalyseLeastSquaresFit)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);

// Raw values across the whole curve, some beyond its limits.
std::vector<double> RawValues(size_t count) {
  std::vector<double> raw(count);
  for (size_t i = 0; i < count; ++i) raw[i] = 0.2 + 2.9 * static_cast<double>(i) / count;
  return raw;
}

void BM_ReadPh(benchmark::State& bench) {
  const FittedTable table = FitTable(40);
  const PhReader reader(Analyse(table.state, table.fit.params, kStartValues).calibration);
  const std::vector<double> raw = RawValues(4096);
  for (auto _ : bench) {
    for (double value : raw) {
      const PhReading reading = reader.Read(value);
      benchmark::DoNotOptimize(reading);
    }
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations() * raw.size()));
}
BENCHMARK(BM_ReadPh);

// The same through the bracketed root search of a model other than the
// sigmoid: the logistic a/(1+Exp(b-cx)) fitted to the same table turned over.
void BM_ReadPhByRootSearch(benchmark::State& bench) {
  Calibration calibration;
  calibration.terms = {"a/(1+Exp(b-cx))"};
  calibration.params = {2.629, 12.07, 1.704};
  calibration.phMin = 3.0;
  calibration.phMax = 11.0;
  calibration.residualSd = 0.01;
  calibration.t975 = 2.03;
  calibration.covariance = Matrix{{4e-5, 1e-6, 2e-6}, {1e-6, 3e-3, 4e-4}, {2e-6, 4e-4, 6e-5}};
  const PhReader reader(calibration);
  const std::vector<double> raw = RawValues(1024);
  for (auto _ : bench) {
    for (double value : raw) {
      const PhReading reading = reader.Read(value);
      benchmark::DoNotOptimize(reading);
    }
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations() * raw.size()));
}
BENCHMARK(BM_ReadPhByRootSearch);

void BM_ReadRawValues(benchmark::State& bench) {
  std::string text;
  for (double value : RawValues(4096))
    text += std::to_string(value) + (text.size() % 3 ? " " : "\n");
  std::vector<RawItem> items;
  for (auto _ : bench) {
    RawValueReader reader;
    items.clear();
    reader.Feed(text, items);
    reader.Finish(items);
    benchmark::DoNotOptimize(items.data());
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations() * items.size()));
}
BENCHMARK(BM_ReadRawValues);

}  // namespace
}  // namespace kalvory
