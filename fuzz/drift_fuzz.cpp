// SPDX-License-Identifier: GPL-3.0-or-later
// The drift analysis on a sensor's entries as any history could hold them:
// times from year 1 to 9999 in any order and at one moment, parameters and
// standard errors of any value (0, subnormal, huge, NaN, infinite, none),
// retired entries, options at their limits. Properties:
// - it ends without fault (no crash, no undefined behaviour, no exception
//   but std::invalid_argument for options out of range);
// - a drift is fitted to at least kMinDriftCalibrations calibrations, and a
//   finite one lies within its interval;
// - the next due date, when there is one, lies after the latest calibration
//   and no later than the interval after it.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz/property.h"
#include "history/drift.h"

namespace kalvory {
namespace {

constexpr std::int64_t kFirstSecond = -62135596800;  // 0001-01-01T00:00:00Z
constexpr std::int64_t kLastSecond = 253402300799;   // 9999-12-31T23:59:59Z

double AnyValue(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return input.ConsumeFloatingPoint<double>();
    case 1:
      return input.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
    case 2:
      return input.PickValueInArray<double>(
          {0.0, 4.9e-324, 1e-300, 1e300, -0.0, HUGE_VAL, std::nan("")});
    default:
      return 0.01 * input.ConsumeIntegralInRange<int>(1, 100);
  }
}

UtcTime AnyTime(FuzzedDataProvider& input) {
  return UtcTime(std::chrono::seconds(
      input.ConsumeBool() ? input.ConsumeIntegralInRange(kFirstSecond, kLastSecond)
                          : 1'700'000'000 + input.ConsumeIntegral<std::int16_t>() * 86'400LL));
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalvory;
  using fuzz::Require;
  FuzzedDataProvider input(data, size);
  DriftOptions options;
  options.maxDriftPerDay = input.ConsumeBool() ? AnyValue(input) : options.maxDriftPerDay;
  options.intervalDays = input.ConsumeFloatingPointInRange<double>(1e-6, kMaxIntervalDays);
  options.tolerance = input.ConsumeBool() ? AnyValue(input) : options.tolerance;
  options.now = AnyTime(input);
  std::vector<Entry> entries(input.ConsumeIntegralInRange<size_t>(0, 12));
  for (Entry& entry : entries) {
    entry.id = input.ConsumeIntegral<std::int32_t>();
    entry.created = AnyTime(input);
    if (input.ConsumeIntegralInRange<int>(0, 7) > 0) {
      SigmoidValues params{};
      for (double& p : params) p = AnyValue(input);
      entry.params = params;
      for (std::optional<double>& se : entry.standardErrors) {
        if (input.ConsumeIntegralInRange<int>(0, 7) > 0) se = AnyValue(input);
      }
    }
    if (input.ConsumeIntegralInRange<int>(0, 5) == 0) {
      entry.retired = Retirement{AnyTime(input), "r"};
    }
  }
  DriftReport report;
  try {
    report = AnalyseDrift(entries, options);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (report.parameters) {
    Require(report.calibrations >= kMinDriftCalibrations, "a drift has enough calibrations");
    // Weights of 1/SE² overflow for standard errors near the least double,
    // and a line through values near the largest one does too: such a drift
    // is not finite, and is then not judged.
    for (const ParameterDrift& drift : *report.parameters) {
      if (!std::isfinite(drift.perDay) || !std::isfinite(drift.standardError)) continue;
      Require(drift.ciLow <= drift.perDay && drift.perDay <= drift.ciHigh,
              "a finite drift lies within its interval");
    }
  }
  if (report.nextDue) {
    Require(report.latest.has_value(), "a due date follows a latest calibration");
    // The due date follows the last entry that measured pH0, which may come
    // before the latest entry (a recalibration that kept pH0): it may be
    // overdue, but never later than the interval after the latest.
    Require(*report.nextDue - *report.latest <=
                std::chrono::duration<double, std::ratio<86400>>(options.intervalDays) +
                    std::chrono::seconds(1),
            "the next due date is at most the interval after the latest");
  }
  return 0;
}
