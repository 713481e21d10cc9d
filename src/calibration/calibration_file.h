// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "buffers/buffer_catalogue.h"
#include "calibration/ph_calibration.h"
#include "fit/calibration.h"

namespace kalvory {

// The calibration file: one JSON object that carries a calibration at full
// precision, so that raw values can be read as pH later without the table
// or a new fit.
inline constexpr std::string_view kCalibrationFormat = "kalvory-calibration";
// Version 1 holds a calibration fitted to one table. Version 2 holds a
// calibration of a kind that version 1 cannot, named by its "kind": a
// calibration over temperatures, or a recalibration (a calibration brought
// back from a base with a few buffers, plain or over temperatures as its base
// was). A later version is refused by name.
inline constexpr int kCalibrationVersion = 1;
inline constexpr int kLatestCalibrationVersion = 2;
inline constexpr std::string_view kKindTemperature = "temperature";
inline constexpr std::string_view kKindRecalibration = "recalibration";

// One point of the calibration table: its pH and the raw value read there.
struct TablePoint {
  double ph = 0.0;
  double raw = 0.0;
};

// The fit a calibration came from, as the file records it.
struct FitRecord {
  std::span<const double> initialValues;  // in model order, from index 0
  double tolerance = 0.0;                 // the settings as the fit read them
  double maxIterations = 0.0;
  int32_t evaluations = 0;
  int32_t iterations = 0;
  std::string_view message;  // the search's closing message
  // Least squares records "method": "lm", its own tolerance and its limit
  // on evaluations ("max_evaluations") in place of the search's settings,
  // which the search's record keeps as it always had them.
  FitMethod method = FitMethod::Simplex;
  int32_t maxEvaluations = 0;
};

// What a calibration file records. The moment and the program's version come
// from the caller.
struct CalibrationFileContent {
  const Calibration& calibration;
  // The "analysis" object, as the analysis writes it for the command line's
  // JSON output too; the file keeps the statistics that reading needs there.
  const nlohmann::ordered_json& analysis;
  FitRecord fit;
  std::string_view tableName;  // the source table's name, as the user knows it
  std::span<const TablePoint> points;
  std::string_view created;         // ISO 8601 with the offset: "2024-03-05T14:07:00+01:00"
  std::string_view programVersion;  // "0.2.0"
};

// The file's text: "format", "version", "created", "program_version", the
// "model" (terms, parameter_names, equation), "params", the
// "calibration_temperature" (°C) when the calibration records one, the "analysis"
// object, the "fit" (initial_values, tolerance, max_iterations, evaluations,
// iterations, message) and the "table" (name, points [[pH, raw], ...]), with
// a line end at the end. Numbers are written so that they read back exactly;
// a number that is not finite is written as null.
std::string CalibrationFileText(const CalibrationFileContent& content);

// One point of a table measured at several temperatures.
struct TemperatureTablePoint {
  double temperature = 0.0;  // °C
  double ph = 0.0;
  double raw = 0.0;
  // The buffer the table named for the point, whose pH the catalogue gave.
  // When any point has one, the table records them all in "buffers".
  std::optional<NamedBuffer> buffer;
};

// What a file of version 2 and kind "temperature" records. The moment and
// the program's version come from the caller; the analysis, the groups and
// the fit are written as the temperature calibration gives them.
struct TemperatureCalibrationFileContent {
  // The calibration with its temperature dependence (Calibration::temperature).
  const Calibration& calibration;
  // The joint fit's statistics, its "residual_sd" and "t_975" those of the
  // calibration, and its warnings.
  const nlohmann::ordered_json& analysis;
  const nlohmann::ordered_json& groups;  // a list: each group's own fit
  const nlohmann::ordered_json& fit;     // how the joint fit ran
  std::string_view tableName;
  std::span<const TemperatureTablePoint> points;
  std::string_view created;
  std::string_view programVersion;
};

// The file's text: "format", "version" 2, "kind" "temperature", "created",
// "program_version", the "model" as in version 1, the "temperature" object
// (reference_temperature, varies: {caption: true or false}, order, params,
// covariance or null, temperature_range {min, max}, range_threshold), the
// "analysis", the "groups", the "fit" and the "table" (name, columns, points
// [[temperature, pH, raw], ...]), with a line end at the end. Throws
// std::invalid_argument for a calibration without a temperature dependence.
std::string TemperatureCalibrationFileText(const TemperatureCalibrationFileContent& content);

// Where a recalibration came from, as its file records it in "derivation".
struct DerivationBuffer {
  double ph = 0.0;
  double raw = 0.0;
  std::optional<double> temperature;  // °C; none for a buffer of a pH/raw table
  std::optional<NamedBuffer> buffer;  // the buffer the table named, whose pH the catalogue gave
};
struct Derivation {
  std::string baseSha256;            // the base's content hash: 64 lowercase hexadecimal digits
  std::string mode;                  // "two-point", "gain" or "offset"
  std::vector<std::string> changed;  // the parameters the mode moved, by caption
  std::vector<DerivationBuffer> buffers;
};

// The modes a recalibration file may name; the recalibration's own names.
inline constexpr std::array<std::string_view, 3> kRecalibrationModeNames = {"two-point", "gain",
                                                                            "offset"};

// What a file of version 2 and kind "recalibration" records. The moment and
// the program's version come from the caller.
struct RecalibrationFileContent {
  // The new calibration: plain, or with its temperature dependence.
  const Calibration& calibration;
  // The analysis object as version 1 holds it (s, t, standard errors,
  // covariance, usable range, warnings); for a calibration over temperatures
  // its covariance is the one at the reference temperature.
  const nlohmann::ordered_json& analysis;
  const Derivation& derivation;
  // The base's table as the base's file holds it ("name", "columns" for a
  // temperature table, "points"): its pH range (and temperatures) are the
  // new calibration's.
  const nlohmann::ordered_json& table;
  std::string_view created;
  std::string_view programVersion;
};

// The file's text: "format", "version" 2, "kind" "recalibration", "created",
// "program_version", the "model"; "params" and "temperature" null for a
// plain calibration, or "temperature" as a temperature file holds it; the
// "analysis", the "derivation" (base_sha256, mode, changed, buffers [{ph,
// raw, temperature or null}]) and the "table", with a line end at the end.
std::string RecalibrationKindFileText(const RecalibrationFileContent& content);

// The JSON value of a number: null when it is not finite, which JSON cannot
// hold; the analysis object writes its numbers with it too.
nlohmann::ordered_json JsonNumber(double value);

// A calibration file that cannot be used; what() is a sentence for the user.
class CalibrationFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The calibration that a calibration file's text holds. Throws
// CalibrationFileError when the text is not JSON, is of another format, of a
// version after kLatestCalibrationVersion or of a kind this program does not
// know, or misses or mangles what reading pH needs: for version 1 the model,
// params, the table's [pH, raw] points, and the analysis's residual_sd, t_975,
// covariance and usable_range; for a temperature calibration the sigmoid, the
// "temperature" object, the table's [temperature, pH, raw] points and the
// analysis's residual_sd and t_975. A temperature calibration's params and
// covariance are those at its reference temperature.
Calibration ParseCalibrationFile(std::string_view text);

// A calibration file's calibration with what else a reader may want of it.
struct CalibrationFileRead {
  Calibration calibration;
  // A recalibration's derivation, checked as the rest (a base_sha256 of 64
  // hexadecimal digits, a known mode, the parameters' captions, buffers of
  // finite numbers); none for another kind.
  std::optional<Derivation> derivation;
};

// As ParseCalibrationFile, with the derivation of a recalibration.
CalibrationFileRead ReadCalibrationFile(std::string_view text);

// The largest calibration file read: far beyond a table of ten thousand
// points, and small enough that a wrong file cannot exhaust memory.
inline constexpr std::int64_t kMaxCalibrationFileBytes = 64 * 1024 * 1024;

// Reads and parses the calibration file at `path`. Throws
// CalibrationFileError, naming the file, also when it cannot be read
// (missing, a folder, no permission, too large).
Calibration LoadCalibrationFile(const std::string& path);

}  // namespace kalvory
