// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/testing/calibration_files.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "calibration/calibration_file.h"

namespace kalvory::testing {
namespace {

using Json = nlohmann::ordered_json;

// The expression that both sigmoid builders write as the model's only term; the four SigmoidValues
// fill the params array in their own order.
constexpr const char* kSigmoid = "((a-b)/(1+Exp((x-c)/d)))+b";

// Only the term, the parameters, the covariance and the tag vary between files. The points,
// residual_sd, t_975 and the creation time are fixed, and a null covariance is written as JSON
// null.
std::string FileText(const std::string& term, const std::vector<double>& params,
                     const Json& covariance, std::string_view tag) {
  const Json points = {{4.0, 2.9}, {5.5, 2.6}, {6.5, 1.8}, {7.5, 0.8}, {9.0, 0.4}};
  const Json root = {
      {"format", "kalvory-calibration"},
      {"version", 1},
      {"created", "2024-03-05T14:07:00+01:00"},
      {"model", {{"terms", {term}}}},
      {"params", params},
      {"analysis",
       {{"residual_sd", 0.0123},
        {"t_975", 3.182446305284263},
        {"covariance", covariance},
        {"usable_range", nullptr}}},
      {"table", {{"name", tag}, {"points", points}}},
  };
  // ordered_json keeps the keys in the order listed, so equal arguments give byte-equal text and
  // so equal content hashes; a different tag changes the table's name and thus the text.
  return root.dump(2) + "\n";
}

}  // namespace

std::string SigmoidCalibrationFileWithVariances(const SigmoidValues& params,
                                                const SigmoidValues& variances,
                                                std::string_view tag) {
  // A diagonal matrix, one row per parameter: variances {v0, v1, v2, v3} give rows [v0,0,0,0],
  // [0,v1,0,0], and so on, with no check of sign.
  Json covariance = Json::array();
  for (size_t i = 0; i < kSigmoidParams; ++i) {
    std::vector<double> row(kSigmoidParams, 0.0);
    row[i] = variances[i];
    covariance.push_back(row);
  }
  return FileText(kSigmoid, {params.begin(), params.end()}, covariance, tag);
}

std::string SigmoidCalibrationFile(const SigmoidValues& params,
                                   const std::optional<SigmoidValues>& standardErrors,
                                   std::string_view tag) {
  // Without standard errors the covariance is null, not a zero matrix.
  if (!standardErrors) return FileText(kSigmoid, {params.begin(), params.end()}, nullptr, tag);
  SigmoidValues variances{};
  for (size_t i = 0; i < kSigmoidParams; ++i) {
    // Each standard error is squared into a variance: 0.012 becomes 1.44e-4.
    variances[i] = (*standardErrors)[i] * (*standardErrors)[i];
  }
  return SigmoidCalibrationFileWithVariances(params, variances, tag);
}

std::string ExponentialCalibrationFile(double a, double b, std::string_view tag) {
  return FileText("a*Exp(bx)", {a, b}, nullptr, tag);
}

std::string RecalibrationFile(std::string_view mode, std::vector<std::string> changed,
                              std::string_view baseHash, std::string_view tag) {
  // The analysis is taken from a parsed sigmoid file. That file writes residual_sd, t_975 and a
  // covariance, so the three dereferences below find values.
  const Calibration plain = ParseCalibrationFile(SigmoidCalibrationFile(
      {0.421, 3.130, 6.805, 0.846}, SigmoidValues{0.0213, 0.0377, 0.0412, 0.0298}, tag));
  const nlohmann::ordered_json analysis = {{"residual_sd", *plain.residualSd},
                                           {"t_975", *plain.t975},
                                           {"covariance", *plain.covariance},
                                           {"usable_range", nullptr}};
  // Two points, so this table differs from the five-point table of the plain sigmoid files.
  const nlohmann::ordered_json table = {{"name", tag}, {"points", {{3.0, 3.1}, {10.0, 0.5}}}};
  // A single buffer, at 7.0 with the reading 1.6, and its third value left empty.
  const Derivation derivation{.baseSha256 = std::string(baseHash),
                              .mode = std::string(mode),
                              .changed = std::move(changed),
                              .buffers = {{7.0, 1.6, std::nullopt}}};
  return RecalibrationKindFileText({.calibration = plain,
                                    .analysis = analysis,
                                    .derivation = derivation,
                                    .table = table,
                                    .created = "2024-03-05T14:07:00+01:00",
                                    .programVersion = "0.2.0"});
}

}  // namespace kalvory::testing
