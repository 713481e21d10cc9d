// SPDX-License-Identifier: GPL-3.0-or-later
// The batch on 1,000 ten-point tables in a folder: what it costs per table
// beyond the fit itself (reading the file, the analysis, printing the
// result in order; BM_BatchOfFolder less BM_FitsAlone with one job), and how
// its throughput grows from one job to two, beside the growth of the fits
// alone. Wall-clock time, since the tables are fitted on threads of their
// own; the CPU column is the whole process's, which a shared machine's other
// load disturbs less. Run with --benchmark_enable_random_interleaving=true
// and repetitions, so that a busy moment spreads over all of them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "base/testing/temp_folder.h"
#include "cli/batch_fit.h"
#include "cli/ordered_runner.h"
#include "fit/calibration.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

constexpr int kTables = 1000;
constexpr int kPoints = 10;

// Each table's noise differs a little, so that no two fits are the same.
double Noise(int table) {
  return 0.005 + 1e-5 * table;
}

// The tables, written once for every benchmark of the run.
const testing::TempFolder& TableFolder() {
  static const testing::TempFolder folder;
  static const bool written = [] {
    for (int table = 0; table < kTables; ++table) {
      std::string text;
      for (const testing::Point& point : testing::SigmoidTable(kPoints, Noise(table))) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f\t%.5f\r\n", point.x, point.y);
        text += line;
      }
      char name[32];
      std::snprintf(name, sizeof name, "t%04d.txt", table);
      folder.File(name, text);
    }
    return true;
  }();
  benchmark::DoNotOptimize(written);
  return folder;
}

// Output that goes nowhere, as to /dev/null but without the system calls.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void SetPerTable(benchmark::State& bench) {
  bench.counters["per_table"] = benchmark::Counter(
      kTables, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// With one job and with two; wall-clock time, and the CPU time of the whole
// process beside it.
void OneAndTwoJobs(benchmark::internal::Benchmark* bench) {
  bench->Arg(1)->Arg(2)->ArgName("jobs")->MeasureProcessCPUTime()->UseRealTime()->Unit(
      benchmark::kMillisecond);
}

// The fit itself, the baseline of the batch: the default search on each
// table's points, handed out to the jobs by the batch's runner, with nothing
// read, analysed or printed.
void BM_FitsAlone(benchmark::State& bench) {
  std::vector<FitState> states(kTables);
  for (int table = 0; table < kTables; ++table) {
    SetUpSigmoidModel(states[table]);
    testing::AddPoints(states[table], testing::SigmoidTable(kPoints, Noise(table)));
  }
  ParamVector initial{};
  std::copy(kStartUpInitialValues.begin(), kStartUpInitialValues.end(), initial.begin() + 1);
  double sum = 0.0;
  for (auto _ : bench) {
    RunInOrder(
        states.size(), static_cast<int>(bench.range(0)),
        [&](std::size_t i) {
          testing::ScriptedDialogs dialogs;
          return RunCalibration(states[i], initial, {}, {}, dialogs).sumOfSquares;
        },
        [&sum](std::size_t, ItemOutcome<double>&& outcome) { sum += *outcome.result; });
  }
  benchmark::DoNotOptimize(sum);
  SetPerTable(bench);
}
BENCHMARK(BM_FitsAlone)->Apply(OneAndTwoJobs);

// `kalvory --fit FOLDER --jobs N [OPTIONS]` with its output thrown away.
void RunBatchOfFolder(benchmark::State& bench, std::vector<std::string_view> options) {
  const std::string folder = TableFolder().Root().string();
  const std::string jobs = std::to_string(bench.range(0));
  std::vector<std::string_view> args = {"--fit", folder, "--jobs", jobs};
  args.insert(args.end(), options.begin(), options.end());
  const CommandLine line = *ParseCommandLine(args).commandLine;
  NullBuffer nowhere;
  std::ostream out(&nowhere), err(&nowhere);
  for (auto _ : bench) {
    const int status = RunBatchFit(line, {2026, 12, 17, 9, 5}, "2026-12-17T09:05:00+01:00", out,
                                   err, {.clock = std::chrono::steady_clock::now});
    if (status != 0) bench.SkipWithError("the batch did not fit every table");
  }
  SetPerTable(bench);
}

void BM_BatchOfFolder(benchmark::State& bench) {
  RunBatchOfFolder(bench, {});
}
BENCHMARK(BM_BatchOfFolder)->Apply(OneAndTwoJobs);

// The batch with a search of no iterations (the starting simplex alone): what
// is left is its cost beyond the fit itself, measured directly rather than
// as the difference of two long runs that a shared machine's other load
// disturbs. It slightly overstates that cost, since the analysis then
// refines from the initial values rather than from the fit's optimum.
void BM_BatchWithoutSearch(benchmark::State& bench) {
  RunBatchOfFolder(bench, {"--max-iters", "0"});
}
BENCHMARK(BM_BatchWithoutSearch)->Apply(OneAndTwoJobs);

}  // namespace
}  // namespace kalvory
