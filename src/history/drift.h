// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/entry.h"

namespace kalvory {

// How far a sensor has drifted over its calibrations, whether its calibration
// is still valid, and when the next one is due.

// The longest interval between calibrations: a century, far beyond any use,
// and short enough that every due date stays a representable time.
inline constexpr double kMaxIntervalDays = 36525.0;

struct DriftOptions {
  double maxDriftPerDay = 0.006;  // pH a day: a faster pH0 drift is flagged
  double intervalDays =
      30.0;  // a calibration is valid this long at most, 0 < days <= kMaxIntervalDays
  double tolerance = 0.05;  // pH: the movement of pH0 that makes a calibration due
  UtcTime now;              // the moment the calibration's age is judged at
};

// A line fitted to one parameter against time (FitWeightedLine): its change
// a day, the change's standard error and 95 % interval.
struct ParameterDrift {
  double perDay = 0.0;
  double standardError = 0.0;
  double ciLow = 0.0;
  double ciHigh = 0.0;
  // The line's value at the first calibration fitted (DriftReport::fittedFrom),
  // so that the line can be drawn: value(t) = atFirst + perDay · days since then.
  double atFirst = 0.0;
};

// Flags, each a stable code with a one-line message.
inline constexpr std::string_view kFlagDrift = "drift";  // |pH0 drift| above the maximum
inline constexpr std::string_view kFlagStep = "step";    // pH0 jumped between two calibrations
inline constexpr std::string_view kFlagExpired =
    "expired";  // the latest is older than the interval
// Fewer than kMinDriftCalibrations to fit, or all made at the same time: no drift.
inline constexpr std::string_view kFlagFewCalibrations = "few-calibrations";
// Active calibrations without the sigmoid's parameters and standard errors,
// which the drift leaves out.
inline constexpr std::string_view kFlagLeftOut = "left-out";

struct DriftFlag {
  std::string_view code;
  std::string message;
};

// A flag's code in words, as a heading for its message: "Drift", "Step",
// "Expired", "Few calibrations", "Left out"; the code itself for another.
std::string_view FlagTitle(std::string_view code);

inline constexpr int kMinDriftCalibrations = 3;

struct DriftReport {
  // The active calibrations the drift is fitted to: those with the sigmoid's
  // parameters and all four standard errors.
  int calibrations = 0;
  // In the order of kParameterCaptions; none when there is no drift to fit.
  std::optional<std::array<ParameterDrift, kSigmoidParams>> parameters;
  // The times of the first and the last calibration fitted; none without a
  // drift.
  std::optional<UtcTime> fittedFrom;
  std::optional<UtcTime> fittedTo;
  std::vector<DriftFlag> flags;    // in the order drift, step, expired, few-calibrations, left-out
  std::optional<UtcTime> latest;   // the latest active calibration's time
  std::optional<UtcTime> nextDue;  // none without an active calibration
};

// The drift of one sensor from its entries (any order; retired ones are left
// out). Each parameter is a straight line in time (days) weighted by 1/SE²
// (FitWeightedLine). Flags: `drift` when |pH0's drift| exceeds
// maxDriftPerDay; `step` for each calibration whose pH0 lies more than 3
// combined standard errors (√(SE₁² + SE₂²)) from the one before it; `expired`
// when the latest active calibration is older than intervalDays at `now`.
// The next calibration is due when pH0, at its fitted rate, will have moved
// by `tolerance` since the latest calibration, but never later than
// intervalDays after it: latest + min(tolerance / |rate|, interval); without
// a rate (no drift, or none at all) latest + interval.
// Throws std::invalid_argument for options out of their ranges (a tolerance
// or maximum that is negative or not finite).
DriftReport AnalyseDrift(std::span<const Entry> entries, const DriftOptions& options);

}  // namespace kalvory
