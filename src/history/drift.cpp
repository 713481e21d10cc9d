// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/drift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "history/iso_time.h"
#include "history/weighted_line.h"

namespace kalvory {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kStepStandardErrors = 3.0;

// A number for a message, with `digits` significant digits.
std::string Short(double value, int digits = 3) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string EntryAt(const Entry& entry) {
  return "entry " + std::to_string(entry.id) + " (" + FormatIsoUtc(entry.created) + ")";
}

bool HasDriftValues(const Entry& entry) {
  return entry.params && std::all_of(entry.standardErrors.begin(), entry.standardErrors.end(),
                                     [](const std::optional<double>& se) { return se > 0.0; });
}

double DaysBetween(UtcTime from, UtcTime to) {
  return static_cast<double>((to - from).count()) / kSecondsPerDay;
}

UtcTime DaysAfter(UtcTime from, double days) {
  return from + std::chrono::seconds(static_cast<std::int64_t>(std::floor(days * kSecondsPerDay)));
}

std::optional<DriftFlag> StepFlag(const Entry& before, const Entry& after) {
  const double jump = (*after.params)[kPh0] - (*before.params)[kPh0];
  const double combined = std::hypot(*before.standardErrors[kPh0], *after.standardErrors[kPh0]);
  if (!(std::abs(jump) > kStepStandardErrors * combined)) return std::nullopt;
  return DriftFlag{kFlagStep, EntryAt(after) + ": pH0 " + Short((*after.params)[kPh0], 5) +
                                  " lies " + Short(std::abs(jump), 2) + " from " + EntryAt(before) +
                                  "'s " + Short((*before.params)[kPh0], 5) + ", " +
                                  Short(std::abs(jump) / combined, 2) +
                                  " combined standard errors"};
}

std::string IdList(const std::vector<EntryId>& ids) {
  std::string list;
  for (const EntryId id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
  return list;
}

}  // namespace

std::string_view FlagTitle(std::string_view code) {
  if (code == kFlagDrift) return "Drift";
  if (code == kFlagStep) return "Step";
  if (code == kFlagExpired) return "Expired";
  if (code == kFlagFewCalibrations) return "Few calibrations";
  if (code == kFlagLeftOut) return "Left out";
  return code;
}

DriftReport AnalyseDrift(std::span<const Entry> entries, const DriftOptions& options) {
  if (!(options.intervalDays > 0.0 && options.intervalDays <= kMaxIntervalDays) ||
      !(options.tolerance >= 0.0 && std::isfinite(options.tolerance)) ||
      !(options.maxDriftPerDay >= 0.0 && std::isfinite(options.maxDriftPerDay))) {
    throw std::invalid_argument("AnalyseDrift: an option is out of its range");
  }
  std::vector<const Entry*> active;
  for (const Entry& entry : entries) {
    if (entry.Active()) active.push_back(&entry);
  }
  std::sort(active.begin(), active.end(), [](const Entry* a, const Entry* b) {
    return a->created != b->created ? a->created < b->created : a->id < b->id;
  });
  std::vector<const Entry*> used;
  std::vector<EntryId> leftOut;
  for (const Entry* entry : active) {
    if (HasDriftValues(*entry)) {
      used.push_back(entry);
    } else {
      leftOut.push_back(entry->id);
    }
  }

  DriftReport report;
  report.calibrations = static_cast<int>(used.size());
  std::vector<DriftFlag> steps;
  for (size_t k = 1; k < used.size(); ++k) {
    if (auto flag = StepFlag(*used[k - 1], *used[k])) steps.push_back(std::move(*flag));
  }

  std::optional<DriftFlag> few;
  if (used.size() >= static_cast<size_t>(kMinDriftCalibrations)) {
    std::vector<double> days;
    for (const Entry* entry : used)
      days.push_back(DaysBetween(used.front()->created, entry->created));
    std::array<ParameterDrift, kSigmoidParams> drifts{};
    bool fitted = true;
    for (size_t p = 0; p < kSigmoidParams && fitted; ++p) {
      std::vector<double> values;
      std::vector<double> errors;
      for (const Entry* entry : used) {
        values.push_back((*entry->params)[p]);
        errors.push_back(*entry->standardErrors[p]);
      }
      const std::optional<WeightedLine> line = FitWeightedLine(days, values, errors);
      fitted = line.has_value();
      if (line) {
        drifts[p] = {line->slope, line->slopeStandardError, line->ciLow, line->ciHigh,
                     line->intercept};
      }
    }
    if (fitted) {
      report.parameters = drifts;
      report.fittedFrom = used.front()->created;
      report.fittedTo = used.back()->created;
    } else {
      few = DriftFlag{kFlagFewCalibrations,
                      "the drift needs calibrations made at two different times at least; all " +
                          std::to_string(used.size()) + " were made at the same time"};
    }
  } else {
    few = DriftFlag{kFlagFewCalibrations,
                    "the drift needs at least " + std::to_string(kMinDriftCalibrations) +
                        " active calibrations with standard errors; there " +
                        (used.size() == 1 ? "is " : "are ") + std::to_string(used.size())};
  }

  if (report.parameters) {
    const ParameterDrift& ph0 = (*report.parameters)[kPh0];
    if (std::abs(ph0.perDay) > options.maxDriftPerDay) {
      report.flags.push_back({kFlagDrift, "pH0 drifts by " + Short(ph0.perDay) +
                                              " pH a day (95 % interval " + Short(ph0.ciLow) +
                                              " to " + Short(ph0.ciHigh) + "), more than the " +
                                              Short(options.maxDriftPerDay) + " allowed"});
    }
  }
  for (DriftFlag& step : steps) report.flags.push_back(std::move(step));

  if (!active.empty()) {
    const Entry& latest = *active.back();
    report.latest = latest.created;
    const double age = DaysBetween(latest.created, options.now);
    if (age > options.intervalDays) {
      report.flags.push_back({kFlagExpired, "the latest calibration, " + EntryAt(latest) + ", is " +
                                                Short(age) + " days old, more than the " +
                                                Short(options.intervalDays) + " allowed"});
    }
    double dueInDays = options.intervalDays;
    if (report.parameters) {
      const double rate = std::abs((*report.parameters)[kPh0].perDay);
      // Also when the rate is 0: the quotient is infinite and the interval wins.
      dueInDays = std::min(dueInDays, options.tolerance / rate);
    }
    report.nextDue = DaysAfter(latest.created, dueInDays);
  }
  if (few) report.flags.push_back(std::move(*few));
  if (!leftOut.empty()) {
    report.flags.push_back(
        {kFlagLeftOut,
         std::to_string(leftOut.size()) +
             (leftOut.size() == 1 ? " active calibration is" : " active calibrations are") +
             " left out of the drift for want of the sigmoid's parameters with "
             "standard errors: entr" +
             (leftOut.size() == 1 ? "y " : "ies ") + IdList(leftOut)});
  }
  return report;
}

}  // namespace kalvory
