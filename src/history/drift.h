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
  // The entries that measured this parameter and were fitted, and the first
  // and the last of their times: the span the line is drawn over.
  int entries = 0;
  UtcTime from;
  UtcTime to;
};

// Flags, each a stable code with a one-line message.
inline constexpr std::string_view kFlagDrift = "drift";  // |pH0 drift| above the maximum
inline constexpr std::string_view kFlagStep = "step";    // pH0 jumped off its drift line
inline constexpr std::string_view kFlagExpired =
    "expired";  // the latest is older than the interval
// A parameter with fewer than kMinDriftCalibrations entries that measured
// it, or all made at the same time: no drift.
inline constexpr std::string_view kFlagFewCalibrations = "few-calibrations";
// Active calibrations without the sigmoid's parameters, or without standard
// errors for the parameters they measured, which the drift leaves out.
inline constexpr std::string_view kFlagLeftOut = "left-out";

struct DriftFlag {
  std::string_view code;
  std::string message;
};

// A flag's code in words, as a heading for its message: "Drift", "Step",
// "Expired", "Few calibrations", "Left out"; the code itself for another.
std::string_view FlagTitle(std::string_view code);

inline constexpr int kMinDriftCalibrations = 3;

// A step needs a line through the other entries, so at least this many
// entries that measured pH0.
inline constexpr int kMinStepCalibrations = kMinDriftCalibrations + 1;

// How far, in combined standard errors, an entry's pH0 may lie from the drift
// line through the other entries before it is a step.
inline constexpr double kStepStandardErrors = 4.0;

struct DriftReport {
  // The active calibrations the drift is fitted to: those with the sigmoid's
  // parameters and the standard errors of the parameters they measured.
  int calibrations = 0;
  // In the order of kParameterCaptions; none when a parameter has no drift to
  // fit.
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
// (FitWeightedLine) through the entries that measured it (Entry::measured): a
// recalibration's kept parameters are its base's and are not observed again.
// Flags: `drift` when |pH0's drift| exceeds maxDriftPerDay; `step` for each
// entry whose pH0 lies more than kStepStandardErrors combined standard errors
// (its own and that of the line's value at its time) from the line fitted
// through the other entries that measured pH0, the first and the last
// included; `expired` when the latest active calibration is older than
// intervalDays at `now`. The next calibration is due when pH0, at its fitted
// rate, will have moved by `tolerance` since the last entry that measured it,
// but never later than intervalDays after the latest entry of any kind:
// min(last pH0 + tolerance / |rate|, latest + interval); without a rate (no
// drift, or none at all) latest + interval.
// Throws std::invalid_argument for options out of their ranges (a tolerance
// or maximum that is negative or not finite).
DriftReport AnalyseDrift(std::span<const Entry> entries, const DriftOptions& options);

}  // namespace kalvory
