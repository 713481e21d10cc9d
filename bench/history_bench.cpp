// SPDX-License-Identifier: GPL-3.0-or-later
// The history on SQLite. BM_Add: one add of a real calibration file, durable
// (on the disk before it returns) against the same add with the disk's flush
// left out, the baseline of what the flush costs. BM_ListAndDrift: one
// sensor's 1,000 calibrations listed and their drift measured, in a history
// of that sensor alone and in one of 100,000 calibrations over 1,000 sensors;
// BM_Drift is the drift alone, the baseline of what the listing costs.
// Each history is built once per run, not per iteration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "history/content_hash.h"
#include "history/drift.h"
#include "history/history_changes.h"
#include "history/sqlite/sqlite_store.h"

namespace kalvory {
namespace {

const UtcTime kFirstDay = std::chrono::sys_days(std::chrono::year(2020) / 1 / 1);
constexpr int kSensorCalibrations = 1000;

// A calibration file of the fit of examples/p02.txt (15 kB).
const std::string& RealCalibrationFile() {
  static const std::string text = testing::ReadBytes(std::string(KALVORY_SOURCE_DIR) +
                                                     "/src/history/testdata/p02-calibration.json");
  return text;
}

// The file with its "created" text replaced by the number n, zero-padded to
// the same length: another file for the history, as long as the real one.
std::string Variant(const std::string& text, long long n) {
  std::string variant = text;
  const std::string key = "\"created\": \"";
  const size_t from = variant.find(key) + key.size();
  const size_t length = variant.find('"', from) - from;
  char digits[64] = {};
  std::snprintf(digits, sizeof digits, "%0*lld", static_cast<int>(length), n);
  variant.replace(from, length, digits);
  return variant;
}

void BM_Add(benchmark::State& bench) {
  const testing::TempFolder folder;
  SqliteStore store(folder.Path("history.sqlite"), {.durable = bench.range(0) != 0});
  long long n = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    const std::string text = Variant(RealCalibrationFile(), ++n);
    bench.ResumeTiming();
    const AddOutcome outcome =
        AddCalibration(store, {.fileText = text, .sensor = "S1", .created = kFirstDay});
    benchmark::DoNotOptimize(outcome.id);
  }
}
BENCHMARK(BM_Add)->ArgName("durable")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A calibration of a sensor on day `day`, with a drifting pH0; its file a
// placeholder of a small calibration file's size, as the listing never reads
// the files.
NewEntry Calibration(const std::string& sensor, int day, long long n) {
  NewEntry entry;
  entry.sensor = sensor;
  entry.created = kFirstDay + std::chrono::days(day);
  entry.params = SigmoidValues{0.42 - 1e-5 * day, 3.13 - 2e-4 * day, 6.8 - 3e-4 * day, 0.85};
  entry.standardErrors = {0.004, 0.012, 0.012 + 1e-3 * (n % 7), 0.017};
  entry.fileText = std::string(2000, ' ') + std::to_string(n);
  entry.contentHash = ContentHash(entry.fileText);
  return entry;
}

// A history with sensor "S0" holding kSensorCalibrations calibrations, and
// `others` sensors holding (total - kSensorCalibrations) more between them.
const std::string& History(int total, int others) {
  struct Built {
    testing::TempFolder folder;
    std::string path = folder.Path("history.sqlite");
  };
  static std::map<int, std::unique_ptr<Built>> built;
  std::unique_ptr<Built>& history = built[total];
  if (!history) {
    history = std::make_unique<Built>();
    // Not durable: a history that a crash would lose is built again next run.
    SqliteStore store(history->path, {.durable = false});
    for (long long n = 0; n < total; ++n) {
      const bool mine = n % (total / kSensorCalibrations) == 0;
      const std::string sensor = mine ? "S0" : "S" + std::to_string(1 + n % others);
      store.Add(Calibration(sensor, static_cast<int>(n * kSensorCalibrations / total), n));
    }
  }
  return history->path;
}

DriftOptions Options() {
  return {.now = kFirstDay + std::chrono::days(kSensorCalibrations)};
}

void BM_ListAndDrift(benchmark::State& bench) {
  const int total = static_cast<int>(bench.range(0));
  SqliteStore store(History(total, 999), {.create = false});
  for (auto _ : bench) {
    const std::vector<Entry> entries = store.List("S0");
    const DriftReport report = AnalyseDrift(entries, Options());
    benchmark::DoNotOptimize(report.nextDue);
  }
  bench.counters["calibrations"] = static_cast<double>(store.List("S0").size());
}
BENCHMARK(BM_ListAndDrift)
    ->ArgName("history")
    ->Arg(kSensorCalibrations)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_Drift(benchmark::State& bench) {
  SqliteStore store(History(kSensorCalibrations, 999), {.create = false});
  const std::vector<Entry> entries = store.List("S0");
  for (auto _ : bench) {
    const DriftReport report = AnalyseDrift(entries, Options());
    benchmark::DoNotOptimize(report.nextDue);
  }
}
BENCHMARK(BM_Drift)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvory
