// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_text.h"

#include "base/numbers.h"
#include "fit/model_builder.h"
#include "temperature/temperature_warnings.h"

namespace kalvory {
namespace {

constexpr std::string_view kPlusMinus = "+-";

// Returns the standard error at a position in fit.params, or none when the joint fit has no
// standard errors at all; the index must lie within standardErrors, which is indexed like params.
std::optional<double> ErrorAt(const TemperatureFit& fit, int index) {
  if (!fit.standardErrors) return std::nullopt;
  return (*fit.standardErrors)[static_cast<size_t>(index)];
}

// Builds one temperature's block: a heading with temperature and point count, the group's own four
// parameters (each with its error when there is one) or "none" with the reason its fit failed,
// then its usable range with the U95 threshold. Each line ends in a newline, so TemperatureFitText
// can join the blocks directly.
std::string Group(const TemperatureGroupFit& group) {
  std::string text = "  " + FormatTemperature(group.temperature) + ", " +
                     std::to_string(group.points) + (group.points == 1 ? " point" : " points") +
                     ":\n    own fit: ";
  if (group.params) {
    // The group's own params and errors are in caption order, unlike the joint fit's params, so k
    // indexes both directly.
    for (size_t k = 0; k < 4; ++k) {
      if (k > 0) text += ", ";
      std::optional<double> error;
      if (group.standardErrors) error = (*group.standardErrors)[k];
      text += std::string(kParameterCaptions[k]) + " " +
              WithErrorText((*group.params)[k], error, kPlusMinus);
    }
  } else {
    text += "none (" + group.fitMessage + ")";
  }
  text += "\n    usable range: ";
  if (group.usableRange) {
    text += UsableRangeText(*group.usableRange) +
            " (U95 <= " + SignificantText(group.usableRange->threshold, 6) + " pH)";
  } else {
    text += "none";
  }
  return text + "\n";
}

}  // namespace

std::string ParameterValueText(double value) {
  return SignificantText(value, 6);
}

std::string StandardErrorText(double error) {
  return SignificantText(error, 3);
}

// Worked example: 6.8051234 with error 0.0123456 and "+-" gives "6.80512 +- 0.0123"; with no error
// only "6.80512" is returned, with no trailing sign.
std::string WithErrorText(double value, std::optional<double> error, std::string_view plusMinus) {
  std::string text = ParameterValueText(value);
  if (error) text += " " + std::string(plusMinus) + " " + StandardErrorText(*error);
  return text;
}

std::string ReferenceTemperatureText(const TemperatureModel& model) {
  return "Reference temperature: " + FormatTemperature(model.referenceTemperature);
}

std::vector<std::string> FitStatisticsTexts(const TemperatureFit& fit) {
  std::vector<std::string> texts;
  // Residual SD and R-squared appear only when the fit produced them; the degrees of freedom line
  // is always there, even when it is 0.
  if (fit.residualSd) texts.push_back("Residual SD: " + SignificantText(*fit.residualSd, 6));
  if (fit.rSquared) texts.push_back("R-squared: " + FixedText(*fit.rSquared, 6));
  texts.push_back("Degrees of freedom: " + std::to_string(fit.dof));
  return texts;
}

std::string UsableRangeText(const UsableRange& range) {
  return "pH " + FixedText(range.from, 2) + " to " + FixedText(range.to, 2);
}

std::string TemperatureFitText(const TemperatureFit& fit) {
  const TemperatureModel& model = fit.model;
  std::string text = ReferenceTemperatureText(model) + "\n";
  // The joint fit's params are not in caption order: ValueIndex gives where parameter k's value at
  // the reference temperature sits, and SlopeIndex gives where its slope per degree sits, or
  // nothing when that parameter is held constant over temperature.
  for (int k = 0; k < 4; ++k) {
    const int value = model.ValueIndex(k);
    text += std::string(kParameterCaptions[static_cast<size_t>(k)]) + ": " +
            WithErrorText(fit.params[static_cast<size_t>(value)], ErrorAt(fit, value), kPlusMinus);
    if (const auto slope = model.SlopeIndex(k)) {
      text += ", per \u00B0C: " + WithErrorText(fit.params[static_cast<size_t>(*slope)],
                                                ErrorAt(fit, *slope), kPlusMinus);
    } else {
      text += " (constant)";
    }
    text += "\n";
  }
  // After the parameters come the statistics, the joint fit's message, the groups in fit.groups
  // order and finally each warning with its code.
  for (const std::string& line : FitStatisticsTexts(fit)) text += line + "\n";
  text += fit.message + "\n";
  text += "Temperatures:\n";
  for (const TemperatureGroupFit& group : fit.groups) text += Group(group);
  for (const AnalysisWarning& warning : fit.warnings) {
    text += "Warning (" + std::string(warning.code) + "): " + warning.message + "\n";
  }
  return text;
}

}  // namespace kalvory
