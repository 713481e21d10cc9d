// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_warnings.h"

#include <cmath>

#include "analysis/warnings.h"
#include "base/numbers.h"
#include "temperature/temperature_fit.h"

namespace kalvory {
namespace {

// A pH or a count of standard errors: four significant digits.
std::string Short(double value) {
  return SignificantText(value, 4);
}

// Position read as pH0 both in a group's own parameters and in the joint calibration evaluated at
// that group's temperature.
constexpr size_t kPh0 = 2;

// The group's own pH0 against the joint line's at its temperature; none when
// either lacks a standard error.
std::optional<AnalysisWarning> NonlinearWarning(const TemperatureFit& fit,
                                                const TemperatureGroupFit& group) {
  // Without the group's own value and error, or without the joint covariance, no distance can be
  // formed, so no warning is given.
  if (!group.params || !group.standardErrors || !fit.covariance) return std::nullopt;
  const Calibration joint = CalibrationAt(fit, group.temperature);
  const double own = (*group.params)[kPh0];
  const double line = joint.params[kPh0];
  const double combined =
      std::sqrt(std::pow((*group.standardErrors)[kPh0], 2) + (*joint.covariance)[kPh0][kPh0]);
  const double distance = std::fabs(own - line) / combined;
  // Written as a negated comparison so a NaN distance, such as 0/0 when both errors are zero and
  // the values agree, gives no warning.
  if (!(distance > kNonlinearStandardErrors)) return std::nullopt;
  return AnalysisWarning{kWarningTemperatureNonlinear,
                         "At " + FormatTemperature(group.temperature) + " the points' own pH0 (" +
                             Short(own) + ") lies " + Short(distance) +
                             " combined standard errors from the straight line in temperature (" +
                             Short(line) + "): pH0 does not change linearly with temperature."};
}

}  // namespace

// One fixed decimal: 20 becomes "20.0 °C".
std::string FormatTemperature(double celsius) {
  return FixedText(celsius, 1) + " \u00B0C";
}

std::vector<AnalysisWarning> CollectTemperatureWarnings(const TemperatureFit& fit,
                                                        double rangeThreshold) {
  std::vector<AnalysisWarning> warnings;
  for (const TemperatureGroupFit& group : fit.groups) {
    // Only groups below kMinGroupPoints warn, one warning each, with "point" or "points" and "it"
    // or "them" chosen by the count.
    if (group.points >= kMinGroupPoints) continue;
    warnings.push_back(
        {kWarningFewPointsPerTemperature,
         "At " + FormatTemperature(group.temperature) + " only " + std::to_string(group.points) +
             (group.points == 1 ? " point" : " points") + ": too few for a fit of its own (" +
             std::to_string(kMinGroupPoints) + " are needed); the joint fit still uses " +
             (group.points == 1 ? "it." : "them.")});
  }
  // Exactly two groups; one group or three and more give no such warning.
  if (fit.groups.size() == 2) {
    warnings.push_back({kWarningTwoTemperatures,
                        "Only two temperatures (" + FormatTemperature(fit.groups[0].temperature) +
                            " and " + FormatTemperature(fit.groups[1].temperature) +
                            "): a straight line through two cannot be checked; calibrate at a "
                            "third temperature."});
  }
  // Off-line pH0 warnings follow, in the same group order.
  for (const TemperatureGroupFit& group : fit.groups) {
    if (auto warning = NonlinearWarning(fit, group)) warnings.push_back(std::move(*warning));
  }

  WarningFacts facts;
  facts.points = static_cast<int>(fit.points.size());
  facts.params = static_cast<int>(fit.params.size());
  facts.illConditioned = fit.illConditioned;
  facts.hasStatistics = fit.covariance.has_value();
  // The shared no-usable-range check sees a range if any one temperature has one.
  facts.hasUsableRange = std::any_of(fit.groups.begin(), fit.groups.end(),
                                     [](const TemperatureGroupFit& g) { return g.usableRange; });
  facts.rangeThreshold = rangeThreshold;
  facts.fitSumOfSquares = fit.sumOfSquares;
  // Unreadable rows are reported by their line in the text, not by a row number.
  facts.rowsAreLines = true;
  for (size_t i = 0; i < fit.points.size(); ++i) {
    if (fit.points[i].phRead) continue;
    // The reason is taken from the first unreadable point only; later points add just their lines.
    if (facts.unreadableRows.empty()) facts.unreadableReason = fit.points[i].reason;
    // Named by the lines of the text, as every message about a table is.
    facts.unreadableRows.push_back(fit.points[i].line);
  }
  // The shared single-table warnings come last, after all temperature-specific ones.
  for (AnalysisWarning& warning : CollectWarnings(facts)) warnings.push_back(std::move(warning));
  return warnings;
}

}  // namespace kalvory
