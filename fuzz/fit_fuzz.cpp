// SPDX-License-Identifier: GPL-3.0-or-later
// A short calibration on a fuzzed table, as the fit command runs it. The
// input's first line holds the settings, "guesses;tolerance;max iters" (for
// example "0.3,3.0,7.0,0.58;0;40"), and the rest is the data file. Inputs
// whose evaluation limit is above kMaxEvaluations are skipped, to keep each
// run short. Properties:
// - the search stops within its limit, overshooting by n + 1 evaluations at
//   most;
// - the sum of squares reported is the objective at the parameters reported,
//   bit for bit, and the RMS error is derived from it;
// - a converged search is no worse than its initial values;
// - the same calibration run twice gives the same result, bit for bit.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/fit_state.h"
#include "base/numbers.h"
#include "base/testing/scripted_dialogs.h"
#include "base/text.h"
#include "data/check.h"
#include "data/parser.h"
#include "fit/calibration.h"
#include "fit/catalog.h"
#include "fit/initial_values.h"
#include "fit/model_builder.h"
#include "fit/result_text.h"
#include "fit/sum_sq.h"
#include "fuzz/property.h"

namespace kalvory {
namespace {

using fuzz::Require;

constexpr int32_t kMaxEvaluations = 1000;

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameResult(const CalibrationResult& a, const CalibrationResult& b) {
  return std::memcmp(a.params.data(), b.params.data(), sizeof a.params) == 0 &&
         SameBits(a.sumOfSquares, b.sumOfSquares) && a.count == b.count &&
         a.iterations == b.iterations && a.rms.has_value() == b.rms.has_value() &&
         (!a.rms || SameBits(*a.rms, *b.rms)) && a.message == b.message && a.stop == b.stop;
}

void Calibrate(std::string_view settingsLine, std::string_view table) {
  const std::vector<std::string_view> settings = SplitAt(settingsLine, ";");
  if (settings.size() != 3) return;
  std::vector<std::string> guesses;
  for (const std::string_view guess : SplitAt(settings[0], ",")) guesses.emplace_back(guess);
  if (guesses.size() != 4 || CheckInitialValues(guesses, ".")) return;
  const CalibrationSettings fitSettings{.toleranceText = settings[1], .maxItersText = settings[2]};
  const int32_t limit = EvaluationLimit(fitSettings.maxItersText);
  if (limit > kMaxEvaluations) return;

  // File > Open, then the click on "Least Square Fit": the check of the data
  // box and its re-parse.
  testing::ScriptedDialogs dialogs;
  FitState state;
  const std::string box = ParseDataTable(Cp1252ToUtf8(table), state);
  if (!CheckDataTable(box, dialogs)) return;
  ParseDataTable(box, state);
  if (state.NData < kMinFitPoints) return;
  SetUpSigmoidModel(state);

  const int n = state.NParams;
  std::vector<double> initial(static_cast<size_t>(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) {
    initial[static_cast<size_t>(k)] =
        *ParseRegionalNumber(guesses[static_cast<size_t>(k - 1)], ".");
  }
  const CalibrationResult result = RunCalibration(state, initial, fitSettings, {}, dialogs);
  Require(result.stop != SimplexStop::Refused, "the sigmoid's four parameters are fitted");
  Require(result.count <= std::max(limit, 0) + n + 1,
          "the search stops within its limit, overshooting by n + 1 at most");

  const Model model = ResolveModel(state);
  const double atResult = SumSq(state, model, result.params, dialogs);
  Require(SameBits(atResult, result.sumOfSquares),
          "the sum of squares reported is the objective at the parameters reported");
  Require(result.rms.has_value() == (state.NData != n), "an RMS error exactly when defined");
  if (result.rms) {
    Require(SameBits(*result.rms, std::sqrt(result.sumOfSquares / (state.NData - n))),
            "the RMS error is derived from the sum of squares");
  }
  if (result.stop == SimplexStop::Converged) {
    ParamVector start{};
    std::copy(initial.begin(), initial.end(), start.begin());
    Require(!(result.sumOfSquares > SumSq(state, model, start, dialogs)),
            "a converged search is no worse than its initial values");
  }
  Require(FormatCalibration(result, n, ".").params.size() == static_cast<size_t>(n),
          "every parameter is formatted");
  Require(SameResult(RunCalibration(state, initial, fitSettings, {}, dialogs), result),
          "the same calibration gives the same result");
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos) return 0;
  std::string_view settings = input.substr(0, lineEnd);
  if (settings.ends_with('\r')) settings.remove_suffix(1);
  kalvory::Calibrate(settings, input.substr(lineEnd + 1));
  return 0;
}
