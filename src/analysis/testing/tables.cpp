// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/testing/tables.h"

#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

#include "base/testing/scripted_dialogs.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"

namespace kalvory::testing {

// KALVORY_SOURCE_DIR is a macro supplied at build time; the relative path is joined to it with a
// slash.
std::string SourcePath(const std::string& relative) {
  return std::string(KALVORY_SOURCE_DIR) + "/" + relative;
}

// Points are read as pairs until the first read fails, so a token that is not a number silently
// ends the table. Only a file that cannot be opened throws.
FitState LoadPoints(const std::string& path) {
  FitState state;
  SetUpSigmoidModel(state);
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  double x = 0, y = 0;
  while (file >> x >> y) {
    state.XData.push_back(x);
    state.YData.push_back(y);
    ++state.NData;
  }
  return state;
}

FitState SigmoidPoints(std::span<const double> ph, double a, double b, double c, double d,
                       double noise) {
  FitState state;
  SetUpSigmoidModel(state);
  for (double x : ph) {
    state.XData.push_back(x);
    // Point k's noise uses the count NData before it is incremented. With noise 0 the values lie
    // on the curve; at x = c the exponential is 1 and the value is (a + b) / 2.
    state.YData.push_back((a - b) / (1.0 + std::exp((x - c) / d)) + b +
                          noise * std::sin(7.3 * state.NData));
    ++state.NData;
  }
  return state;
}

// NTerms is set to 1 before the rebuild, which takes the single term as a one-element span.
void UseModel(FitState& state, const std::string& termName) {
  const TermChoice term{static_cast<int32_t>(FindTerm(termName)), termName};
  state.NTerms = 1;
  RebuildModel(state, std::span(&term, 1));
}

CalibrationResult Fit(const FitState& state, std::span<const double> initial,
                      const CalibrationSettings& settings) {
  // A new ScriptedDialogs object is made for each fit.
  ScriptedDialogs dialogs;
  return RunCalibration(state, initial, settings, {}, dialogs);
}

// Each name is loaded and fitted once per test program. The returned reference stays valid because
// std::map does not move its elements on insertion.
const FittedTable& FittedExample(const std::string& name) {
  static std::map<std::string, FittedTable> cache;
  auto found = cache.find(name);
  if (found == cache.end()) {
    FittedTable fitted{LoadPoints(SourcePath("examples/" + name + ".txt")), {}};
    fitted.fit = Fit(fitted.state, kStartValues);
    found = cache.emplace(name, std::move(fitted)).first;
  }
  return found->second;
}

FittedCalibration FittedExampleCalibration(const std::string& name) {
  const FittedTable& fitted = FittedExample(name);
  // The analysis uses the cached table and fit from the same start values the fit began from.
  return {.analysis = Analyse(fitted.state, fitted.fit.params, kStartValues),
          .result = fitted.fit,
          .initial = SlotOrder(kStartUpInitialValues),
          .toleranceText = std::string(kDefaultToleranceText),
          .maxItersText = std::string(kDefaultMaxItersText),
          .usable = IsUsable(fitted.fit)};
}

std::string FittedExampleFileText(const std::string& name) {
  // The creation time and program version are fixed, so the file text is the same on every run.
  return FittedCalibrationFileText(FittedExampleCalibration(name),
                                   {.tableName = name + ".txt",
                                    .created = "2024-03-05T14:07:00+01:00",
                                    .programVersion = "0.2.0"});
}

}  // namespace kalvory::testing
