// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_json.h"

#include <vector>

#include "base/atomic_file.h"
#include "calibration/calibration_file.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using Json = nlohmann::ordered_json;

// Each element goes through JsonNumber, the conversion every number in these objects uses, so a
// vector reads the same way as a single number.
Json Numbers(const std::vector<double>& values) {
  Json array = Json::array();
  for (const double value : values) array.push_back(JsonNumber(value));
  return array;
}

// An absent value becomes JSON null rather than a missing key, so every key is always present.
Json Optional(const std::optional<double>& value) {
  return value ? JsonNumber(*value) : Json(nullptr);
}

// The joint vector as caption -> {value, per_degree}, or {value} for a
// parameter held constant.
Json ByParameter(const TemperatureModel& model, const std::vector<double>& joint) {
  // The keys follow kParameterCaptions' order, which ordered_json keeps. ValueIndex and SlopeIndex
  // are positions in the joint vector, so `joint` must be at least as long as the largest index
  // the model hands out. The same shape serves the parameters and their standard errors.
  Json object = Json::object();
  for (int k = 0; k < 4; ++k) {
    Json entry = {{"value", JsonNumber(joint[static_cast<size_t>(model.ValueIndex(k))])}};
    // A parameter with a slope index varies with temperature and gets its per-degree entry. One
    // without a slope index is held constant and has only "value".
    if (const auto slope = model.SlopeIndex(k)) {
      entry["per_degree"] = JsonNumber(joint[static_cast<size_t>(*slope)]);
    }
    object[std::string(kParameterCaptions[static_cast<size_t>(k)])] = entry;
  }
  return object;
}

// A group without values of its own is null as a whole, not four nulls.
Json FourByCaption(const std::optional<std::array<double, 4>>& values) {
  if (!values) return nullptr;
  Json object = Json::object();
  for (size_t k = 0; k < 4; ++k)
    object[std::string(kParameterCaptions[k])] = JsonNumber((*values)[k]);
  return object;
}

// The warnings stay in the fit's order. No warnings gives an empty array, not null.
Json Warnings(const TemperatureFit& fit) {
  Json warnings = Json::array();
  for (const AnalysisWarning& warning : fit.warnings) {
    warnings.push_back({{"code", warning.code}, {"message", warning.message}});
  }
  return warnings;
}

// The matrix is written row by row, each row as an array of numbers.
Json MatrixJson(const Matrix& matrix) {
  Json rows = Json::array();
  for (const std::vector<double>& row : matrix) rows.push_back(Numbers(row));
  return rows;
}

// This is the analysis block of the calibration file. It repeats the statistics of
// TemperatureFitJson and adds condition and ci95, each interval a pair [low, high], while the
// parameters themselves go into the calibration part.
Json FileAnalysis(const TemperatureFit& fit) {
  Json intervals = nullptr;
  if (fit.ci95) {
    intervals = Json::array();
    for (const Interval& interval : *fit.ci95) {
      intervals.push_back({JsonNumber(interval.low), JsonNumber(interval.high)});
    }
  }
  return {{"residual_sd", Optional(fit.residualSd)},
          {"t_975", Optional(fit.t975)},
          {"dof", fit.dof},
          {"r_squared", Optional(fit.rSquared)},
          {"sum_of_squares", JsonNumber(fit.sumOfSquares)},
          {"condition", JsonNumber(fit.condition)},
          {"standard_errors", fit.standardErrors ? Numbers(*fit.standardErrors) : Json(nullptr)},
          {"ci95", intervals},
          {"warnings", Warnings(fit)}};
}

// The method is always written as "lm"; only the counts and the message come from the fit.
Json FitRun(const TemperatureFit& fit) {
  return {{"method", "lm"},
          {"iterations", fit.iterations},
          {"evaluations", fit.evaluations},
          {"message", fit.message}};
}

}  // namespace

// There is one object per entry of fit.groups, in that order. The command-line object and the
// calibration file both use this function, so the two show groups the same way.
Json TemperatureGroupsJson(const TemperatureFit& fit) {
  Json groups = Json::array();
  for (const TemperatureGroupFit& group : fit.groups) {
    Json range = nullptr;
    if (group.usableRange) {
      // The usable range is written only when the group has one; otherwise the key holds null.
      range = {{"from", JsonNumber(group.usableRange->from)},
               {"to", JsonNumber(group.usableRange->to)},
               {"threshold", JsonNumber(group.usableRange->threshold)},
               {"best_u95", JsonNumber(group.usableRange->bestU95)}};
    }
    groups.push_back(
        {{"temperature", JsonNumber(group.temperature)},
         {"points", group.points},
         {"ph_range", {{"min", JsonNumber(group.phMin)}, {"max", JsonNumber(group.phMax)}}},
         {"params", FourByCaption(group.params)},
         {"standard_errors", FourByCaption(group.standardErrors)},
         {"usable_range", range},
         {"message", group.fitMessage}});
  }
  return groups;
}

Json TemperatureFitJson(const TemperatureFit& fit) {
  Json covariance = nullptr;
  // Covariance carries fit.order next to the matrix, so a reader can tell which parameter each row
  // and column belongs to.
  if (fit.covariance) covariance = {{"order", fit.order}, {"matrix", MatrixJson(*fit.covariance)}};
  // "points" is only the count of fitted points. The points themselves are not in this object.
  Json json = {{"reference_temperature", JsonNumber(fit.model.referenceTemperature)},
               {"params", ByParameter(fit.model, fit.params)},
               {"standard_errors",
                fit.standardErrors ? ByParameter(fit.model, *fit.standardErrors) : Json(nullptr)},
               {"covariance", covariance},
               {"residual_sd", Optional(fit.residualSd)},
               {"t_975", Optional(fit.t975)},
               {"dof", fit.dof},
               {"r_squared", Optional(fit.rSquared)},
               {"sum_of_squares", JsonNumber(fit.sumOfSquares)},
               {"points", fit.points.size()},
               {"temperature_range",
                {{"min", JsonNumber(fit.temperatureMin)}, {"max", JsonNumber(fit.temperatureMax)}}},
               {"iterations", fit.iterations},
               {"evaluations", fit.evaluations},
               {"message", fit.message},
               {"groups", TemperatureGroupsJson(fit)},
               {"warnings", Warnings(fit)}};
  return json;
}

// The points written to the file come from `table`, not from the fit, so every row of the table is
// kept. Each keeps its temperature, pH, raw value and buffer; its line number is dropped.
std::string TemperatureCalibrationFileTextOf(const TemperatureFit& fit,
                                             const TemperatureTable& table,
                                             const CalibrationFileFacts& facts) {
  const Calibration calibration = TemperatureCalibrationOf(fit);
  std::vector<TemperatureTablePoint> points;
  points.reserve(table.points.size());
  for (const TemperaturePoint& point : table.points) {
    points.push_back({point.temperature, point.ph, point.raw, point.buffer});
  }
  const Json analysis = FileAnalysis(fit);
  const Json groups = TemperatureGroupsJson(fit);
  const Json run = FitRun(fit);
  return TemperatureCalibrationFileText({.calibration = calibration,
                                         .analysis = analysis,
                                         .groups = groups,
                                         .fit = run,
                                         .tableName = facts.tableName,
                                         .points = points,
                                         .created = facts.created,
                                         .programVersion = facts.programVersion});
}

std::optional<std::string> WriteTemperatureCalibrationFile(const std::string& path,
                                                           const TemperatureFit& fit,
                                                           const TemperatureTable& table,
                                                           const CalibrationFileFacts& facts) {
  // The file text is built in full before anything is written. The optional string holds
  // WriteFileAtomically's reason when writing fails.
  return WriteFileAtomically(path, TemperatureCalibrationFileTextOf(fit, table, facts));
}

}  // namespace kalvory
