// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/recalibration_file.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "calibration/calibration_file.h"
#include "calibration/calibration_json.h"

namespace kalvory {
namespace {

using OrderedJson = nlohmann::ordered_json;

// The base's table as its file holds it. The hardened parse checks the text
// first, so that the full parse after it is bounded in depth and size.
struct BaseTable {
  std::string name;
  std::vector<TablePoint> points;
};

BaseTable ReadBaseTable(std::string_view text) {
  ParseCalibrationFile(text);
  const nlohmann::json root = nlohmann::json::parse(text);
  BaseTable table;
  const nlohmann::json& t = root.at("table");
  if (const auto name = t.find("name"); name != t.end() && name->is_string()) {
    table.name = name->get<std::string>();
  }
  for (const nlohmann::json& point : t.at("points")) {
    table.points.push_back({point[0].get<double>(), point[1].get<double>()});
  }
  return table;
}

OrderedJson Numbers(const std::vector<double>& values) {
  OrderedJson array = OrderedJson::array();
  for (double value : values) array.push_back(JsonNumber(value));
  return array;
}

OrderedJson AnalysisObject(const Recalibration& r) {
  const Calibration& c = r.calibration;
  const auto optional = [](const std::optional<double>& value) {
    return value ? JsonNumber(*value) : OrderedJson(nullptr);
  };
  OrderedJson errors = nullptr;
  OrderedJson covariance = nullptr;
  if (c.covariance) {
    errors = OrderedJson::array();
    covariance = OrderedJson::array();
    for (size_t k = 0; k < c.covariance->size(); ++k) {
      const double variance = (*c.covariance)[k][k];
      errors.push_back(variance >= 0.0 ? JsonNumber(std::sqrt(variance)) : OrderedJson(nullptr));
      covariance.push_back(Numbers((*c.covariance)[k]));
    }
  }
  OrderedJson range = nullptr;
  if (c.usableRange) {
    range = {{"from", JsonNumber(c.usableRange->from)},
             {"to", JsonNumber(c.usableRange->to)},
             {"threshold", JsonNumber(c.usableRange->threshold)},
             {"best_u95", JsonNumber(c.usableRange->bestU95)}};
  }
  OrderedJson warnings = OrderedJson::array();
  for (const RecalibrationWarning& w : r.warnings) {
    warnings.push_back({{"code", w.code}, {"message", w.message}});
  }
  return {{"residual_sd", optional(c.residualSd)},
          {"t_975", optional(c.t975)},
          {"standard_errors", errors},
          {"covariance", covariance},
          {"usable_range", range},
          {"warnings", warnings}};
}

}  // namespace

std::string RecalibrationFileText(const Recalibration& recalibration,
                                  const RecalibrationFileFacts& facts) {
  const BaseTable table = ReadBaseTable(facts.baseText);
  const OrderedJson analysis = AnalysisObject(recalibration);
  const std::vector<double> start = recalibration.calibration.params;
  const std::string message = "Recalibrated (" + std::string(ModeName(recalibration.mode)) +
                              ") from the calibration " + std::string(facts.baseHash);
  return CalibrationFileText({.calibration = recalibration.calibration,
                              .analysis = analysis,
                              .fit = {.initialValues = start, .message = message},
                              .tableName = table.name,
                              .points = table.points,
                              .created = facts.created,
                              .programVersion = facts.programVersion});
}

}  // namespace kalvory
