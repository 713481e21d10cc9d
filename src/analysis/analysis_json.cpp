// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/analysis_json.h"

#include "calibration/calibration_file.h"

namespace kalvory {
namespace {

using Json = nlohmann::ordered_json;

Json ToJson(double value) {
  return JsonNumber(value);
}
Json ToJson(const std::vector<double>& values) {
  // Every number goes through JsonNumber, so values inside arrays are written the same way as
  // single ones.
  Json array = Json::array();
  for (double value : values) array.push_back(ToJson(value));
  return array;
}
Json ToJson(const Matrix& rows) {
  Json array = Json::array();
  // A Matrix becomes an array of row arrays.
  for (const std::vector<double>& row : rows) array.push_back(ToJson(row));
  return array;
}
Json ToJson(const UsableRange& range) {
  return {{"from", ToJson(range.from)},
          {"to", ToJson(range.to)},
          {"threshold", ToJson(range.threshold)},
          {"best_u95", ToJson(range.bestU95)}};
}

// After the overloads it forwards to, so that its calls find them.
template <typename T>
Json ToJson(const std::optional<T>& value) {
  // An empty optional becomes JSON null; otherwise the overload for the contained type writes the
  // value.
  return value ? ToJson(*value) : Json(nullptr);
}

Json ToJson(const PointAnalysis& point) {
  // ph_read, ph_error and u95 are null for a point whose raw value could not be read back.
  return {{"ph", ToJson(point.ph)},          {"raw", ToJson(point.raw)},
          {"fitted", ToJson(point.fitted)},  {"residual", ToJson(point.residual)},
          {"ph_read", ToJson(point.phRead)}, {"ph_error", ToJson(point.phError)},
          {"u95", ToJson(point.u95)}};
}

}  // namespace

Json AnalysisJson(const Analysis& analysis) {
  const Calibration& c = analysis.calibration;
  // Without intervals, ci95 is null; with them, each interval is written as a two-element array
  // [low, high].
  Json intervals = nullptr;
  if (analysis.ci95) {
    intervals = Json::array();
    for (const Interval& interval : *analysis.ci95) {
      intervals.push_back({ToJson(interval.low), ToJson(interval.high)});
    }
  }
  Json refined = nullptr;
  // refined is null when there is no refinement; start is written as its string, "fit" or
  // "initial".
  if (analysis.refined) {
    refined = {{"params", ToJson(analysis.refined->params)},
               {"sum_of_squares", ToJson(analysis.refined->sumOfSquares)},
               {"start", analysis.refined->start}};
  }
  // warnings is always an array, empty when there are no warnings.
  Json warnings = Json::array();
  for (const AnalysisWarning& warning : analysis.warnings) {
    warnings.push_back({{"code", warning.code}, {"message", warning.message}});
  }
  Json data = Json::array();
  for (const PointAnalysis& point : analysis.points) data.push_back(ToJson(point));
  // ordered_json keeps keys in insertion order, so the output follows this list; dof is written as
  // a plain integer, not through ToJson.
  Json json = {{"dof", analysis.dof},
               {"residual_sd", ToJson(c.residualSd)},
               {"r_squared", ToJson(analysis.rSquared)},
               {"adjusted_r_squared", ToJson(analysis.adjustedRSquared)},
               {"t_975", ToJson(c.t975)},
               {"standard_errors", ToJson(analysis.standardErrors)},
               {"ci95", intervals},
               {"covariance", ToJson(c.covariance)},
               {"correlation", ToJson(analysis.correlation)},
               {"condition", ToJson(analysis.condition)},
               {"usable_range", ToJson(c.usableRange)},
               {"refined", refined},
               {"warnings", warnings},
               {"data", data}};
  // Only a table with replicates has the test; other tables' output is as it
  // always was.
  if (const auto& test = analysis.lackOfFit) {
    // The key is added after data only when the test exists, and ordered_json puts it last; the
    // two degrees of freedom are plain integers.
    json["lack_of_fit"] = {{"f", ToJson(test->f)},
                           {"p_value", ToJson(test->pValue)},
                           {"dof_lack_of_fit", test->lackOfFitDof},
                           {"dof_pure_error", test->pureErrorDof},
                           {"sum_of_squares_lack_of_fit", ToJson(test->lackOfFitSumOfSquares)},
                           {"sum_of_squares_pure_error", ToJson(test->pureErrorSumOfSquares)}};
  }
  return json;
}

}  // namespace kalvory
