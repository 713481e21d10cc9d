// SPDX-License-Identifier: GPL-3.0-or-later
// The batch's ordered runner: what it costs per table beyond the table's own
// work, and how the throughput grows from one job to two. Wall-clock time
// throughout, since the work runs on threads other than the measuring one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

#include "cli/ordered_runner.h"

namespace kalvory {
namespace {

// A CPU-bound stand-in for a fit of a small table, about 5 ms on this
// machine: one long chain of dependent floating-point operations.
double DummyFit(std::size_t item) {
  double x = 1.0 + static_cast<double>(item) * 1e-9;
  for (int k = 0; k < 2'800'000; ++k) x = x * 0.9999999 + 1e-7;
  return x;
}

// A stand-in like DummyFit but, as a real fit is, bound by the throughput of
// the floating-point units rather than by the latency of one chain: many
// independent exponentials. Where the two processors share a physical
// core's units (two hyperthreads of one core on the host), two jobs gain
// far less for this than for DummyFit, whatever the runner does.
double ExpFit(std::size_t item) {
  double sum = static_cast<double>(item) * 1e-9;
  for (int k = 0; k < 280'000; ++k) sum += std::exp(-static_cast<double>(k & 1023) * 1e-3);
  return sum;
}

// The runner with work that does nothing: its own cost per item (threads
// started once per run, then one hand-over and one emit per item).
void BM_RunnerOverheadPerItem(benchmark::State& bench) {
  const auto items = static_cast<std::size_t>(bench.range(0));
  const int jobs = static_cast<int>(bench.range(1));
  double sum = 0.0;
  for (auto _ : bench) {
    RunInOrder(
        items, jobs, [](std::size_t i) { return static_cast<double>(i); },
        [&sum](std::size_t, ItemOutcome<double>&& outcome) { sum += *outcome.result; });
  }
  benchmark::DoNotOptimize(sum);
  bench.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunnerOverheadPerItem)
    ->ArgsProduct({{1000}, {1, 2}})
    ->ArgNames({"items", "jobs"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The stand-in fit alone, for the runs below to be compared with.
void BM_DummyFit(benchmark::State& bench) {
  std::size_t item = 0;
  for (auto _ : bench) benchmark::DoNotOptimize(DummyFit(item++));
}
BENCHMARK(BM_DummyFit)->UseRealTime()->Unit(benchmark::kMillisecond);

// Twenty stand-in fits through the runner with one and with two jobs, of
// either kind (0: DummyFit, 1: ExpFit).
void BM_RunnerDummyFits(benchmark::State& bench) {
  constexpr std::size_t kItems = 20;
  const int jobs = static_cast<int>(bench.range(0));
  const auto work = bench.range(1) == 0 ? DummyFit : ExpFit;
  double sum = 0.0;
  for (auto _ : bench) {
    RunInOrder(kItems, jobs, work,
               [&sum](std::size_t, ItemOutcome<double>&& outcome) { sum += *outcome.result; });
  }
  benchmark::DoNotOptimize(sum);
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * kItems));
}
BENCHMARK(BM_RunnerDummyFits)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"jobs", "exp"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvory
