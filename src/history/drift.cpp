// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/drift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "fit/model_builder.h"
#include "history/iso_time.h"
#include "history/weighted_line.h"

namespace kalvory {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// A number for a message, with `digits` significant digits.
std::string Short(double value, int digits = 3) {
  char text[32] = {};
  // With "%.*g", 3 digits turn -0.0039135578 into "-0.00391", and 5 digits turn 6.80350 into
  // "6.8035"; the 32-character buffer holds any double printed this way.
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string EntryAt(const Entry& entry) {
  // Messages name an entry as "entry 6 (…)" with its ISO UTC time, so a reader can find it by id
  // and by time.
  return "entry " + std::to_string(entry.id) + " (" + FormatIsoUtc(entry.created) + ")";
}

// The sigmoid's parameters with a standard error for each one the entry
// measured; the kept ones of a recalibration need none.
bool HasDriftValues(const Entry& entry) {
  // An entry with no parameters, or one that measured none of them, gives no observation. A
  // missing standard error fails the "> 0.0" test, because an empty optional compares false with a
  // double, so it excludes the entry like a zero error does.
  if (!entry.params) return false;
  bool any = false;
  for (size_t k = 0; k < kSigmoidParams; ++k) {
    if (!entry.measured[k]) continue;
    if (!(entry.standardErrors[k] > 0.0)) return false;
    any = true;
  }
  return any;
}

double DaysBetween(UtcTime from, UtcTime to) {
  // The tick count is taken as seconds, as in DaysAfter, so that days and due dates convert back
  // and forth consistently.
  return static_cast<double>((to - from).count()) / kSecondsPerDay;
}

UtcTime DaysAfter(UtcTime from, double days) {
  // The floor rounds the due moment down to the whole second. For example, 12.776098406 days is
  // 1103854.9 s, and flooring gives 12 days 18:37:34 after the start.
  return from + std::chrono::seconds(static_cast<std::int64_t>(std::floor(days * kSecondsPerDay)));
}

// One parameter's observations: the entries that measured it, in time order.
struct Observations {
  std::vector<const Entry*> entries;
  std::vector<double> days;  // since the first entry fitted at all
  std::vector<double> values;
  std::vector<double> errors;
};

// Each entry in `used` must have passed HasDriftValues, since the parameter values and standard
// errors are dereferenced without a check. The order of `used` (time, then id) carries over.
Observations ObservationsOf(std::span<const Entry* const> used, size_t parameter, UtcTime origin) {
  Observations observations;
  for (const Entry* entry : used) {
    if (!entry->measured[parameter]) continue;
    observations.entries.push_back(entry);
    observations.days.push_back(DaysBetween(origin, entry->created));
    observations.values.push_back((*entry->params)[parameter]);
    observations.errors.push_back(*entry->standardErrors[parameter]);
  }
  return observations;
}

// Each entry judged against the line through the others, so that a steady
// drift is no step however far apart the calibrations are, and an entry that
// left the line is named whichever it is, the first and the last included.
std::vector<DriftFlag> StepFlags(const Observations& ph0) {
  std::vector<DriftFlag> steps;
  const size_t n = ph0.entries.size();
  // With three entries, the line through the others would rest on two points, so no entry is
  // judged.
  if (n < static_cast<size_t>(kMinStepCalibrations)) return steps;
  for (size_t k = 0; k < n; ++k) {
    std::vector<double> days;
    std::vector<double> values;
    std::vector<double> errors;
    for (size_t j = 0; j < n; ++j) {
      if (j == k) continue;
      days.push_back(ph0.days[j]);
      values.push_back(ph0.values[j]);
      errors.push_back(ph0.errors[j]);
    }
    const std::optional<WeightedLine> line = FitWeightedLine(days, values, errors);
    // Without a line through the others, for instance when they share one time, this entry can't
    // be judged and is skipped.
    if (!line) continue;
    const double expected = line->intercept + line->slope * ph0.days[k];
    const double departure = ph0.values[k] - expected;
    // The entry's own error and the error of the line's value at its day combine in quadrature.
    // For example, 0.01 and 0.0104881 give 0.0144914, so the limit is 4 × that = 0.0579655: a jump
    // of 0.0579 stays, and 0.0581 is a step.
    const double combined = std::hypot(ph0.errors[k], line->ValueStandardError(ph0.days[k]));
    if (!(std::abs(departure) > kStepStandardErrors * combined)) continue;
    steps.push_back({kFlagStep, EntryAt(*ph0.entries[k]) + ": pH0 " + Short(ph0.values[k], 5) +
                                    " lies " + Short(std::abs(departure), 2) +
                                    " from the drift line through the other entries (" +
                                    Short(expected, 5) + " at its time), " +
                                    Short(std::abs(departure) / combined, 2) +
                                    " combined standard errors"});
  }
  return steps;
}

std::string IdList(const std::vector<EntryId>& ids) {
  std::string list;
  // Joins ids as "7, 8", with no leading or trailing separator.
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
  // Any unknown code is shown as it stands.
  return code;
}

DriftReport AnalyseDrift(std::span<const Entry> entries, const DriftOptions& options) {
  // Each test is written in negated form, so a NaN option fails its range and throws as well.
  if (!(options.intervalDays > 0.0 && options.intervalDays <= kMaxIntervalDays) ||
      !(options.tolerance >= 0.0 && std::isfinite(options.tolerance)) ||
      !(options.maxDriftPerDay >= 0.0 && std::isfinite(options.maxDriftPerDay))) {
    throw std::invalid_argument("AnalyseDrift: an option is out of its range");
  }
  std::vector<const Entry*> active;
  for (const Entry& entry : entries) {
    if (entry.Active()) active.push_back(&entry);
  }
  // Ordering by time, with ties broken by id, makes the result independent of input order. It also
  // makes front() the earliest entry and back() the latest.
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
  // Days count from the first entry fitted, so a line's intercept is its value at fittedFrom
  // (atFirst). An empty `used` gives no observations, so the epoch is never used.
  const UtcTime origin = used.empty() ? UtcTime{} : used.front()->created;
  std::array<Observations, kSigmoidParams> observations;
  for (size_t p = 0; p < kSigmoidParams; ++p) observations[p] = ObservationsOf(used, p, origin);
  std::vector<DriftFlag> steps = StepFlags(observations[kPh0]);

  std::optional<DriftFlag> few;
  std::array<ParameterDrift, kSigmoidParams> drifts{};
  for (size_t p = 0; p < kSigmoidParams; ++p) {
    const Observations& o = observations[p];
    const size_t n = o.entries.size();
    // The first parameter that can't be fitted stops the loop, and only its flag is kept. When
    // every entry used measured it, the message gives the total count; otherwise it gives a ratio,
    // such as "2 of the 4 did".
    if (n < static_cast<size_t>(kMinDriftCalibrations)) {
      few = DriftFlag{kFlagFewCalibrations,
                      n == used.size()
                          ? "the drift needs at least " + std::to_string(kMinDriftCalibrations) +
                                " active calibrations with standard errors; there " +
                                (n == 1 ? "is " : "are ") + std::to_string(n)
                          : "the drift needs at least " + std::to_string(kMinDriftCalibrations) +
                                " active calibrations with standard errors that measured " +
                                std::string(kParameterCaptions[p]) + "; " + std::to_string(n) +
                                " of the " + std::to_string(used.size()) + " did"};
      break;
    }
    const std::optional<WeightedLine> line = FitWeightedLine(o.days, o.values, o.errors);
    // At this point n ≥ kMinDriftCalibrations, so the message reads a missing line as all times
    // being equal.
    if (!line) {
      few = DriftFlag{
          kFlagFewCalibrations,
          "the drift needs calibrations made at two different times at least; all " +
              std::to_string(n) +
              (n == used.size() ? "" : " that measured " + std::string(kParameterCaptions[p])) +
              " were made at the same time"};
      break;
    }
    drifts[p] = {.perDay = line->slope,
                 .standardError = line->slopeStandardError,
                 .ciLow = line->ciLow,
                 .ciHigh = line->ciHigh,
                 .atFirst = line->intercept,
                 .entries = static_cast<int>(n),
                 .from = o.entries.front()->created,
                 .to = o.entries.back()->created};
  }
  // Drift is reported only when every parameter fitted, and used then has at least
  // kMinDriftCalibrations entries, so front() and back() exist.
  if (!few) {
    report.parameters = drifts;
    report.fittedFrom = used.front()->created;
    report.fittedTo = used.back()->created;
  }

  if (report.parameters) {
    const ParameterDrift& ph0 = (*report.parameters)[kPh0];
    // The check is strict: a limit of 0.0039 flags a rate of -0.0039136, while 0.004 does not.
    if (std::abs(ph0.perDay) > options.maxDriftPerDay) {
      report.flags.push_back({kFlagDrift, "pH0 drifts by " + Short(ph0.perDay) +
                                              " pH a day (95 % interval " + Short(ph0.ciLow) +
                                              " to " + Short(ph0.ciHigh) + "), more than the " +
                                              Short(options.maxDriftPerDay) + " allowed"});
    }
  }
  // Steps follow the drift flag, which keeps the flag order documented on DriftReport.
  for (DriftFlag& step : steps) report.flags.push_back(std::move(step));

  if (!active.empty()) {
    // The latest active entry counts even if it was left out of the fit, so the expiry and the
    // interval run from it.
    const Entry& latest = *active.back();
    report.latest = latest.created;
    const double age = DaysBetween(latest.created, options.now);
    // The check is strict: an age of exactly intervalDays is not yet expired.
    if (age > options.intervalDays) {
      report.flags.push_back({kFlagExpired, "the latest calibration, " + EntryAt(latest) + ", is " +
                                                Short(age) + " days old, more than the " +
                                                Short(options.intervalDays) + " allowed"});
    }
    report.nextDue = DaysAfter(latest.created, options.intervalDays);
    const std::vector<const Entry*>& measuredPh0 = observations[kPh0].entries;
    if (report.parameters && !measuredPh0.empty()) {
      // Due once pH0 has moved by the tolerance since it was last measured: a
      // recalibration that kept pH0 makes the sensor no younger. A rate of 0
      // gives an infinite time, and the interval wins.
      const double rate = std::abs((*report.parameters)[kPh0].perDay);
      const double days = options.tolerance / rate;
      const UtcTime measured = measuredPh0.back()->created;
      // The two times are compared from one base: the tolerance date wins only if measured + days
      // falls before latest + interval. For example, 0.05 / 0.0039136 = 12.776 days, which is
      // below 30, so the due date is 2024-05-06T08:07:34. With a 10-day interval it is not below,
      // and latest + 10 stays.
      if (days < options.intervalDays + DaysBetween(measured, latest.created)) {
        report.nextDue = std::min(*report.nextDue, DaysAfter(measured, days));
      }
    }
  }
  // The few-calibrations and left-out flags come last, after expiry, as documented.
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
