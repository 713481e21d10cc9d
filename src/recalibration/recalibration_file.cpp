// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/recalibration_file.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "calibration/calibration_file.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using OrderedJson = nlohmann::ordered_json;

// The base's table as its file holds it: its name, its columns when it names
// them (a temperature table) and its points. The hardened parse checks the
// text first, so that the full parse after it is bounded in depth and size.
OrderedJson BaseTable(std::string_view text) {
  // Its result is discarded: the call is there only to throw CalibrationFileError for a text that
  // is not a calibration file, before the unchecked parse below sees it.
  ParseCalibrationFile(text);
  const OrderedJson root = OrderedJson::parse(text);
  const OrderedJson& t = root.at("table");
  OrderedJson table = OrderedJson::object();
  const auto name = t.find("name");
  // A missing or non-string name is written as an empty string, so the table always has a string
  // name.
  table["name"] = name != t.end() && name->is_string() ? *name : OrderedJson("");
  // Only a table that names its columns gets a columns key; a plain table is copied without one.
  if (const auto columns = t.find("columns"); columns != t.end()) table["columns"] = *columns;
  // at() throws if the points are missing; they are copied whole, so the new file carries the
  // base's pH range and temperatures.
  table["points"] = t.at("points");
  return table;
}

// Each value goes through JsonNumber in order, giving an array as long as the vector.
OrderedJson Numbers(const std::vector<double>& values) {
  OrderedJson array = OrderedJson::array();
  for (double value : values) array.push_back(JsonNumber(value));
  return array;
}

// Builds the analysis block; a calibration without a covariance gets null for both its standard
// errors and its covariance.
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
      // The standard error is the square root of the diagonal entry; a negative variance, which
      // sqrt would turn into NaN, is written as null instead.
      errors.push_back(variance >= 0.0 ? JsonNumber(std::sqrt(variance)) : OrderedJson(nullptr));
      // Each row is written whole, so the file holds the full matrix, cross terms included, in
      // model order.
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
  // Absent s or t are written as null; ordered_json keeps the keys in this order in the text.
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
  const OrderedJson table = BaseTable(facts.baseText);
  const OrderedJson analysis = AnalysisObject(recalibration);
  // The derivation names the base by its hash and the mode by its file name, as ModeFromName reads
  // it back.
  Derivation derivation{.baseSha256 = std::string(facts.baseHash),
                        .mode = std::string(ModeName(recalibration.mode))};
  for (std::size_t k : recalibration.changed) {
    // Each index in changed picks a caption in model order, so it must lie within
    // kParameterCaptions.
    derivation.changed.emplace_back(kParameterCaptions[k]);
  }
  for (const BufferReading& reading : recalibration.buffers) {
    const Buffer& b = reading.buffer;
    // Each buffer's temperature and catalogue name are carried along, empty when the table had
    // none.
    derivation.buffers.push_back(
        {.ph = b.ph, .raw = b.raw, .temperature = b.temperature, .buffer = b.named});
  }
  // The calibration goes in as solved, with its analysis, derivation and the base's table beside
  // it.
  return RecalibrationKindFileText({.calibration = recalibration.calibration,
                                    .analysis = analysis,
                                    .derivation = derivation,
                                    .table = table,
                                    .created = facts.created,
                                    .programVersion = facts.programVersion});
}

}  // namespace kalvory
