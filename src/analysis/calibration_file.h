// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "analysis/calibration.h"
#include "fit/calibration.h"

namespace kalvory {

// The calibration file: one JSON object that carries a calibration at full
// precision, so that raw values can be read as pH later without the table
// or a new fit. Numbers are written so that they read back exactly; a number
// that is not finite is written as null.
inline constexpr std::string_view kCalibrationFormat = "kalvory-calibration";
inline constexpr int kCalibrationVersion = 1;

// The "analysis" object of the command line's JSON output and of the
// calibration file: dof, residual_sd, r_squared, adjusted_r_squared, t_975,
// standard_errors, ci95, covariance, correlation, condition, usable_range
// {from, to, threshold, best_u95}, refined {params, sum_of_squares, start},
// warnings [{code, message}] and data [{ph, raw, fitted, residual, ph_read,
// ph_error, u95}]; null where a value is undefined.
nlohmann::ordered_json AnalysisJson(const Analysis& analysis);

// What a calibration file records besides the analysis. The moment and the
// program's version come from the caller.
struct CalibrationFileContent {
  const Analysis& analysis;
  std::span<const double> initial;  // the fit's initial values, initial[1..p] as the fit takes them
  const CalibrationSettings& settings;
  const CalibrationResult& fit;
  std::string_view tableName;       // the source table's name, as the user knows it
  std::string_view created;         // ISO 8601 with the offset: "2024-03-05T14:07:00+01:00"
  std::string_view programVersion;  // "0.2.0"
};

// The file's text: "format", "version", "created", "program_version", the
// "model" (terms, parameter_names, equation), "params", the "analysis"
// object, the "fit" (initial_values, tolerance, max_iterations, evaluations,
// iterations, message) and the "table" (name, points [[pH, raw], ...]), with
// a line end at the end.
std::string CalibrationFileText(const CalibrationFileContent& content);

// A calibration file that cannot be used; what() is a sentence for the user.
class CalibrationFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The calibration that a calibration file's text holds. Throws
// CalibrationFileError when the text is not JSON, is of another format or
// version, or misses or mangles what reading pH needs (the model, params, the
// table's points, and the analysis's residual_sd, t_975, covariance and
// usable_range).
Calibration ParseCalibrationFile(std::string_view text);

// The largest calibration file read: far beyond a table of ten thousand
// points, and small enough that a wrong file cannot exhaust memory.
inline constexpr std::int64_t kMaxCalibrationFileBytes = 64 * 1024 * 1024;

// Reads and parses the calibration file at `path`. Throws
// CalibrationFileError, naming the file, also when it cannot be read
// (missing, a folder, no permission, too large).
Calibration LoadCalibrationFile(const std::string& path);

}  // namespace kalvory
