// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/temperature_text.h"

#include "base/numbers.h"
#include "fit/model_builder.h"
#include "temperature/temperature_warnings.h"

namespace kalvory {
namespace {

// A value with its standard error, as the single-table text writes them.
std::string WithError(double value, std::optional<double> error) {
  // The value gets 6 significant digits and its error 3, for example "7.12345 +- 0.0123".
  std::string text = SignificantText(value, 6);
  if (error) text += " +- " + SignificantText(*error, 3);
  return text;
}

// `index` is a position in fit.params, as ValueIndex and SlopeIndex return it. When the fit has no
// standard errors, the result is nothing and the value is printed without "+-".
std::optional<double> ErrorAt(const TemperatureFit& fit, int index) {
  if (!fit.standardErrors) return std::nullopt;
  return (*fit.standardErrors)[static_cast<size_t>(index)];
}

// Writes one temperature as a heading line, an "own fit" line and a "usable range" line, each
// indented under the heading.
std::string Group(const TemperatureGroupFit& group) {
  std::string text = "  " + FormatTemperature(group.temperature) + ", " +
                     std::to_string(group.points) + (group.points == 1 ? " point" : " points") +
                     ":\n    own fit: ";
  if (group.params) {
    // The four parameters are written in kParameterCaptions order, and each is paired with the
    // standard error at the same index.
    for (size_t k = 0; k < 4; ++k) {
      if (k > 0) text += ", ";
      std::optional<double> error;
      if (group.standardErrors) error = (*group.standardErrors)[k];
      text += std::string(kParameterCaptions[k]) + " " + WithError((*group.params)[k], error);
    }
  } else {
    // When this temperature has no fit of its own, its fit message stands in parentheses instead.
    text += "none (" + group.fitMessage + ")";
  }
  text += "\n    usable range: ";
  if (group.usableRange) {
    text += "pH " + FixedText(group.usableRange->from, 2) + " to " +
            FixedText(group.usableRange->to, 2) +
            " (U95 <= " + SignificantText(group.usableRange->threshold, 6) + " pH)";
  } else {
    text += "none";
  }
  return text + "\n";
}

}  // namespace

std::string TemperatureFitText(const TemperatureFit& fit) {
  const TemperatureModel& model = fit.model;
  std::string text =
      "Reference temperature: " + FormatTemperature(model.referenceTemperature) + "\n";
  // For each parameter, ValueIndex gives its value at the reference temperature. SlopeIndex gives
  // its per-degree slope, or nothing when --constant holds that parameter constant, which prints
  // "(constant)".
  for (int k = 0; k < 4; ++k) {
    const int value = model.ValueIndex(k);
    text += std::string(kParameterCaptions[static_cast<size_t>(k)]) + ": " +
            WithError(fit.params[static_cast<size_t>(value)], ErrorAt(fit, value));
    if (const auto slope = model.SlopeIndex(k)) {
      text += ", per \u00B0C: " +
              WithError(fit.params[static_cast<size_t>(*slope)], ErrorAt(fit, *slope));
    } else {
      text += " (constant)";
    }
    text += "\n";
  }
  // Residual SD and R-squared are written only when the fit has them; the degrees of freedom are
  // always written.
  if (fit.residualSd) text += "Residual SD: " + SignificantText(*fit.residualSd, 6) + "\n";
  if (fit.rSquared) text += "R-squared: " + FixedText(*fit.rSquared, 6) + "\n";
  text += "Degrees of freedom: " + std::to_string(fit.dof) + "\n";
  text += fit.message + "\n";
  text += "Temperatures:\n";
  for (const TemperatureGroupFit& group : fit.groups) text += Group(group);
  for (const AnalysisWarning& warning : fit.warnings) {
    text += "Warning (" + std::string(warning.code) + "): " + warning.message + "\n";
  }
  return text;
}

}  // namespace kalvory
