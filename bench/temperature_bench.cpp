// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration over temperatures of t01 (52 points at four temperatures):
// the groups' own fits, the joint fit, its statistics, the usable range at
// each temperature and the read-back of every point.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "temperature/temperature_fit.h"
#include "temperature/temperature_table.h"

namespace kalvory {
namespace {

void BM_TemperatureCalibration(benchmark::State& bench) {
  const TemperatureTableRead read =
      ReadTemperatureTableFile(std::string(KALVORY_TEST_DATA_DIR) + "/temperature/t01.csv");
  if (!read.table) throw std::runtime_error(read.error);
  for (auto _ : bench) {
    const TemperatureFitOutcome outcome = FitTemperatureCalibration(*read.table);
    benchmark::DoNotOptimize(outcome.fit->sumOfSquares);
  }
}
BENCHMARK(BM_TemperatureCalibration)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvory
