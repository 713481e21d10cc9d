// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/calibration_file.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/file_bytes.h"
#include "base/numbers.h"
#include "base/text.h"
#include "calibration/calibration_json.h"
#include "calibration/curve.h"
#include "calibration/temperature_calibration.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

OrderedJson ToJson(const std::vector<double>& values) {
  OrderedJson array = OrderedJson::array();
  for (double value : values) array.push_back(JsonNumber(value));
  return array;
}

OrderedJson FitJson(const FitRecord& fit) {
  OrderedJson json;
  if (fit.method == FitMethod::LeastSquares) json["method"] = "lm";
  json["initial_values"] = std::vector<double>(fit.initialValues.begin(), fit.initialValues.end());
  json["tolerance"] = fit.tolerance;
  if (fit.method == FitMethod::LeastSquares) {
    json["max_evaluations"] = fit.maxEvaluations;
  } else {
    json["max_iterations"] = fit.maxIterations;
  }
  json["evaluations"] = fit.evaluations;
  json["iterations"] = fit.iterations;
  json["message"] = fit.message;
  return json;
}

// --- Reading -----------------------------------------------------------------

[[noreturn]] void Damaged(const std::string& what) {
  throw CalibrationFileError("The calibration file is damaged: " + what);
}

const Json& Member(const Json& object, std::string_view key, std::string_view path) {
  const auto found = object.find(key);
  if (found == object.end()) Damaged(Quoted(path) + " is missing.");
  return *found;
}

const Json& ObjectMember(const Json& object, std::string_view key, std::string_view path) {
  const Json& member = Member(object, key, path);
  if (!member.is_object()) Damaged(Quoted(path) + " must be an object.");
  return member;
}

double NumberIn(const Json& value, std::string_view path, std::string_view expected) {
  if (!value.is_number()) {
    Damaged(Quoted(path) + " must be " + std::string(expected) + ".");
  }
  return value.get<double>();
}

std::optional<double> NumberOrNull(const Json& object, std::string_view key,
                                   std::string_view path) {
  const Json& member = Member(object, key, path);
  if (member.is_null()) return std::nullopt;
  return NumberIn(member, path, "a number or null");
}

std::vector<double> Numbers(const Json& value, size_t count, std::string_view path,
                            std::string_view expected) {
  if (!value.is_array() || value.size() != count) {
    Damaged(Quoted(path) + " must be " + std::string(expected) + ".");
  }
  std::vector<double> numbers;
  for (const Json& item : value) numbers.push_back(NumberIn(item, path, expected));
  return numbers;
}

// The file's version, once the text is known to be a calibration file of a
// version this program reads.
int CheckFormat(const Json& root) {
  if (!root.is_object()) {
    throw CalibrationFileError("The file is not a calibration file: it holds no JSON object.");
  }
  const auto format = root.find("format");
  if (format == root.end()) {
    throw CalibrationFileError("The file is not a calibration file: it has no \"format\".");
  }
  if (!format->is_string() || *format != kCalibrationFormat) {
    // Only the start of a long value: a message must not be the size of the file.
    const std::string value =
        format->is_string() ? Quoted(Excerpt(format->get<std::string>()))
                            : Excerpt(format->dump(-1, ' ', false, Json::error_handler_t::replace));
    throw CalibrationFileError("The file is not a calibration file: its format is " + value +
                               ", not \"" + std::string(kCalibrationFormat) + "\".");
  }
  const auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer()) {
    throw CalibrationFileError("The calibration file has no version number.");
  }
  if (*version < kCalibrationVersion || *version > kLatestCalibrationVersion) {
    throw CalibrationFileError("The calibration file has version " + version->dump() +
                               "; this program reads versions " +
                               std::to_string(kCalibrationVersion) + " and " +
                               std::to_string(kLatestCalibrationVersion) + " only.");
  }
  return version->get<int>();
}

std::vector<std::string> ReadTerms(const Json& root) {
  const Json& terms = Member(ObjectMember(root, "model", "model"), "terms", "model.terms");
  if (!terms.is_array() || terms.empty() ||
      !std::all_of(terms.begin(), terms.end(), [](const Json& t) { return t.is_string(); })) {
    Damaged("\"model.terms\" must be a list of the model's terms.");
  }
  return terms.get<std::vector<std::string>>();
}

// The table's points, which the parse folded into their columns' ranges:
// each a list of `columns` numbers, as the version's table holds them.
void CheckPoints(const CalibrationJson& json, size_t columns, std::string_view shape) {
  const Json& points = Member(ObjectMember(json.root, "table", "table"), "points", "table.points");
  if (!points.is_array() || json.points == 0 || !json.pointsAreRows ||
      json.pointColumns != columns) {
    Damaged("\"table.points\" must be a list of " + std::string(shape) + ".");
  }
}

std::optional<Matrix> ReadCovariance(const Json& object, size_t p, std::string_view path) {
  const Json& covariance = Member(object, "covariance", path);
  if (covariance.is_null()) return std::nullopt;
  const std::string expected =
      "a " + std::to_string(p) + " x " + std::to_string(p) + " table of numbers, or null";
  if (!covariance.is_array() || covariance.size() != p) {
    Damaged(Quoted(path) + " must be " + expected + ".");
  }
  Matrix rows;
  for (const Json& row : covariance) rows.push_back(Numbers(row, p, path, expected));
  return rows;
}

std::optional<UsableRange> ReadUsableRange(const Json& analysis) {
  const Json& range = Member(analysis, "usable_range", "analysis.usable_range");
  if (range.is_null()) return std::nullopt;
  if (!range.is_object()) Damaged("\"analysis.usable_range\" must be an object or null.");
  const auto number = [&](std::string_view key) {
    const std::string path = "analysis.usable_range." + std::string(key);
    return NumberIn(Member(range, key, path), path, "a number");
  };
  return UsableRange{number("from"), number("to"), number("threshold"), number("best_u95")};
}

// How far a covariance may be from symmetric and positive semi-definite and
// still count as one: the rounding of the numbers that made it.
constexpr double kCovarianceRounding = 1e-9;

// The statistics as reading needs them: a U95 is t sqrt(g' C g + ...), which
// is a real, non-negative number only when t > 0, s >= 0 and C is a
// covariance. Numbers that would give a negative, imaginary or misleading
// U95 are refused by name.
void CheckCovariance(const Matrix& m, std::string_view path) {
  const Eigen::Index p = static_cast<Eigen::Index>(m.size());
  Eigen::VectorXd scale(p);
  for (Eigen::Index i = 0; i < p; ++i) {
    const double variance = m[static_cast<size_t>(i)][static_cast<size_t>(i)];
    if (!(variance >= 0.0)) {
      Damaged(Quoted(path) + " has a negative variance on its diagonal.");
    }
    scale(i) = variance > 0.0 ? 1.0 / std::sqrt(variance) : 1.0;
  }
  // Scaled to unit variances, the matrix is a correlation matrix: its
  // entries and eigenvalues have the size 1 whatever the units.
  Eigen::MatrixXd scaled(p, p);
  for (Eigen::Index i = 0; i < p; ++i) {
    for (Eigen::Index j = 0; j < p; ++j) {
      scaled(i, j) = m[static_cast<size_t>(i)][static_cast<size_t>(j)] * scale(i) * scale(j);
    }
  }
  if (!scaled.allFinite() ||
      !((scaled - scaled.transpose()).cwiseAbs().maxCoeff() <= kCovarianceRounding)) {
    Damaged(Quoted(path) + " is not symmetric.");
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(scaled, Eigen::EigenvaluesOnly);
  const Eigen::VectorXd& eigenvalues = solver.eigenvalues();  // in increasing order
  if (solver.info() != Eigen::Success ||
      !(eigenvalues(0) >= -kCovarianceRounding * std::max(1.0, eigenvalues(p - 1)))) {
    Damaged(Quoted(path) + " is not a covariance: it is not positive semi-definite.");
  }
}

// The statistics as reading needs them: a U95 is t sqrt(g' C g + ...), which
// is a real, non-negative number only when t > 0, s >= 0 and C is a
// covariance. Numbers that would give a negative, imaginary or misleading
// U95 are refused by name.
void CheckStatistics(const Calibration& c) {
  if (c.residualSd && !(*c.residualSd >= 0.0)) {
    Damaged("\"analysis.residual_sd\" must be at least 0.");
  }
  if (c.t975 && !(*c.t975 > 0.0)) Damaged("\"analysis.t_975\" must be above 0.");
  if (c.temperature) {
    if (c.temperature->covariance) {
      CheckCovariance(*c.temperature->covariance, "temperature.covariance");
    }
  } else if (c.covariance) {
    CheckCovariance(*c.covariance, "analysis.covariance");
  }
}

// The model's own conditions: the sigmoid has two different plateaus and a
// dpH that is not 0 (a dpH of 0 would read every raw value as pH0).
void CheckModel(const Calibration& c, const Curve& curve) {
  if (!curve.IsSigmoid()) return;
  if (c.params[3] == 0.0) Damaged("\"params\": dpH (the 4th) must not be 0.");
  if (c.params[0] == c.params[1]) {
    Damaged("\"params\": I(R,min) and I(R,max) (the 1st and 2nd) must differ.");
  }
}

// The same conditions over the whole range of temperatures the file claims,
// not at the reference temperature alone: each parameter is a straight line
// in T, so dpH keeps away from 0, and the plateaus apart, over the range
// when each has one sign at both of its ends.
void CheckLinesOverRange(const TemperatureDependence& d) {
  const std::array<double, 4> low = d.model.ParamsAt(d.params, d.temperatureMin);
  const std::array<double, 4> high = d.model.ParamsAt(d.params, d.temperatureMax);
  const std::string range = "between " + ShortestText(d.temperatureMin) + " and " +
                            ShortestText(d.temperatureMax) + " \u00B0C (the table's temperatures)";
  if (!(low[3] * high[3] > 0.0)) {
    Damaged("\"temperature.params\": dpH reaches 0 " + range +
            ", where every raw value would read as pH0.");
  }
  if (!((low[0] - low[1]) * (high[0] - high[1]) > 0.0)) {
    Damaged("\"temperature.params\": I(R,min) and I(R,max) meet " + range +
            ", where no raw value reads as a pH.");
  }
}

void CheckUsableRange(const Calibration& c) {
  if (!c.usableRange) return;
  const UsableRange& r = *c.usableRange;
  if (!(c.phMin <= r.from && r.from <= r.to && r.to <= c.phMax)) {
    Damaged("\"analysis.usable_range\" must lie within the table's pH range.");
  }
  if (!(r.threshold > 0.0) || !(r.bestU95 >= 0.0) || !(r.bestU95 <= r.threshold)) {
    Damaged(
        "\"analysis.usable_range\" must have a threshold above 0 and a best_u95 from 0 "
        "to the threshold.");
  }
}

// The model as the file names it, with its catalogue curve.
Curve ReadCurve(const Json& root, Calibration& calibration) {
  calibration.terms = ReadTerms(root);
  try {
    return Curve(calibration.terms);
  } catch (const std::invalid_argument& error) {
    Damaged(std::string("\"model.terms\": ") + error.what());
  }
}

// s and t, which every calibration reads with.
void ReadResidualStatistics(const Json& analysis, Calibration& calibration) {
  calibration.residualSd = NumberOrNull(analysis, "residual_sd", "analysis.residual_sd");
  calibration.t975 = NumberOrNull(analysis, "t_975", "analysis.t_975");
}

// The temperature a calibration at one temperature was made at: absent or
// null when none was recorded, as in every file written before it could be.
std::optional<double> ReadCalibrationTemperature(const Json& root) {
  const auto found = root.find("calibration_temperature");
  if (found == root.end() || found->is_null()) return std::nullopt;
  if (!found->is_number() || !std::isfinite(found->get<double>())) {
    Damaged("\"calibration_temperature\" must be a finite number of \u00b0C, or null.");
  }
  return found->get<double>();
}

Calibration ReadVersionOne(const CalibrationJson& json) {
  const Json& root = json.root;
  Calibration calibration;
  calibration.calibrationTemperature = ReadCalibrationTemperature(root);
  const Curve curve = ReadCurve(root, calibration);
  const auto p = static_cast<size_t>(curve.ParamCount());
  calibration.params = Numbers(Member(root, "params", "params"), p, "params",
                               "a list of " + std::to_string(p) + " numbers");
  CheckPoints(json, 2, "[pH, raw] pairs");
  calibration.phMin = json.low[0];
  calibration.phMax = json.high[0];
  const Json& analysis = ObjectMember(root, "analysis", "analysis");
  ReadResidualStatistics(analysis, calibration);
  calibration.covariance = ReadCovariance(analysis, p, "analysis.covariance");
  calibration.usableRange = ReadUsableRange(analysis);
  CheckModel(calibration, curve);
  CheckStatistics(calibration);
  CheckUsableRange(calibration);
  return calibration;
}

// Which of the sigmoid's parameters change with temperature: an object with
// each caption true or false.
std::array<bool, 4> ReadVaries(const Json& temperature) {
  const Json& varies = Member(temperature, "varies", "temperature.varies");
  const std::string expected =
      "an object that says of each of I(R,min), I(R,max), pH0 and dpH "
      "whether it varies (true or false)";
  if (!varies.is_object() || varies.size() != kParameterCaptions.size()) {
    Damaged("\"temperature.varies\" must be " + expected + ".");
  }
  std::array<bool, 4> flags{};
  for (size_t k = 0; k < flags.size(); ++k) {
    const auto found = varies.find(kParameterCaptions[k]);
    if (found == varies.end() || !found->is_boolean()) {
      Damaged("\"temperature.varies\" must be " + expected + ".");
    }
    flags[k] = found->get<bool>();
  }
  return flags;
}

double FiniteNumber(const Json& object, std::string_view key, std::string_view path) {
  const double value = NumberIn(Member(object, key, path), path, "a number");
  if (!std::isfinite(value)) Damaged(Quoted(path) + " must be a finite number.");
  return value;
}

Calibration ReadTemperatureKind(const CalibrationJson& json) {
  const Json& root = json.root;
  Calibration calibration;
  const Curve curve = ReadCurve(root, calibration);
  if (!curve.IsSigmoid()) {
    Damaged("\"model.terms\": a temperature calibration is of the sigmoid alone.");
  }
  const Json& temperature = ObjectMember(root, "temperature", "temperature");
  TemperatureDependence dependence;
  dependence.model.referenceTemperature =
      FiniteNumber(temperature, "reference_temperature", "temperature.reference_temperature");
  dependence.model.varies = ReadVaries(temperature);
  const auto n = static_cast<size_t>(dependence.model.ParameterCount());
  dependence.params = Numbers(Member(temperature, "params", "temperature.params"), n,
                              "temperature.params", "a list of " + std::to_string(n) + " numbers");
  // The order names the joint parameters as "varies" lays them out.
  if (Member(temperature, "order", "temperature.order") != Json(dependence.model.Order())) {
    Damaged("\"temperature.order\" must be " + Json(dependence.model.Order()).dump() +
            ", the joint parameters as \"temperature.varies\" lays them out.");
  }
  dependence.covariance = ReadCovariance(temperature, n, "temperature.covariance");
  dependence.rangeThreshold =
      FiniteNumber(temperature, "range_threshold", "temperature.range_threshold");
  if (!(dependence.rangeThreshold > 0.0)) {
    Damaged("\"temperature.range_threshold\" must be above 0.");
  }
  CheckPoints(json, 3, "[temperature, pH, raw] triples");
  dependence.temperatureMin = json.low[0];
  dependence.temperatureMax = json.high[0];
  calibration.phMin = json.low[1];
  calibration.phMax = json.high[1];
  // The range the file states is the range of its table's temperatures.
  const Json& range =
      ObjectMember(temperature, "temperature_range", "temperature.temperature_range");
  if (FiniteNumber(range, "min", "temperature.temperature_range.min") !=
          dependence.temperatureMin ||
      FiniteNumber(range, "max", "temperature.temperature_range.max") !=
          dependence.temperatureMax) {
    Damaged("\"temperature.temperature_range\" is not the range of the table's temperatures.");
  }
  if (!IsPhysicalTemperature(dependence.model.referenceTemperature)) {
    Damaged("\"temperature.reference_temperature\" must lie within " +
            std::string(kPhysicalTemperatures) + ".");
  }
  if (!IsPhysicalTemperature(dependence.temperatureMin) ||
      !IsPhysicalTemperature(dependence.temperatureMax)) {
    Damaged("\"points\": the temperatures must lie within " + std::string(kPhysicalTemperatures) +
            ".");
  }
  CheckLinesOverRange(dependence);
  ReadResidualStatistics(ObjectMember(root, "analysis", "analysis"), calibration);
  calibration.temperature = std::move(dependence);
  const Calibration atReference =
      CalibrationAtTemperature(calibration, calibration.temperature->model.referenceTemperature);
  calibration.params = atReference.params;
  calibration.covariance = atReference.covariance;
  CheckModel(calibration, curve);
  CheckStatistics(calibration);
  return calibration;
}

CalibrationFileRead ReadTemperatureFile(const CalibrationJson& json) {
  return {ReadTemperatureKind(json), std::nullopt};
}

std::string StringIn(const Json& object, std::string_view key, std::string_view path) {
  const Json& member = Member(object, key, path);
  if (!member.is_string()) Damaged(Quoted(path) + " must be a string.");
  return member.get<std::string>();
}

bool IsContentHash(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Where a recalibration came from. Reading pH does not need it, but a file
// that names a base it cannot name, a mode that does not exist or buffers
// that are no numbers is not the file this program wrote.
Derivation ReadDerivation(const CalibrationJson& json) {
  const Json& object = ObjectMember(json.root, "derivation", "derivation");
  Derivation derivation;
  derivation.baseSha256 = StringIn(object, "base_sha256", "derivation.base_sha256");
  if (!IsContentHash(derivation.baseSha256)) {
    Damaged(
        "\"derivation.base_sha256\" must be a SHA-256 digest: 64 lowercase hexadecimal "
        "digits.");
  }
  derivation.mode = StringIn(object, "mode", "derivation.mode");
  if (std::find(kRecalibrationModeNames.begin(), kRecalibrationModeNames.end(), derivation.mode) ==
      kRecalibrationModeNames.end()) {
    Damaged("\"derivation.mode\" must be \"two-point\", \"gain\" or \"offset\".");
  }
  const Json& changed = Member(object, "changed", "derivation.changed");
  const auto isCaption = [](const Json& name) {
    return name.is_string() && std::find(kParameterCaptions.begin(), kParameterCaptions.end(),
                                         name.get<std::string>()) != kParameterCaptions.end();
  };
  if (!changed.is_array() || changed.empty() ||
      !std::all_of(changed.begin(), changed.end(), isCaption)) {
    Damaged(
        "\"derivation.changed\" must be a list of the parameters the mode moved, named I(R,min), "
        "I(R,max), pH0 or dpH.");
  }
  derivation.changed = changed.get<std::vector<std::string>>();
  // Each mode moves its own parameters: a file that says otherwise was not
  // written by this program.
  const std::vector<std::string> moved = derivation.mode == "offset"
                                             ? std::vector<std::string>{"pH0"}
                                             : std::vector<std::string>{"I(R,min)", "I(R,max)"};
  if (derivation.changed != moved) {
    Damaged("\"derivation.changed\" must be " + Json(moved).dump() + " for the mode \"" +
            derivation.mode + "\".");
  }
  const Json& buffers = Member(object, "buffers", "derivation.buffers");
  if (!buffers.is_array() || json.derivationBuffers.empty()) {
    Damaged("\"derivation.buffers\" must be a list of the buffers.");
  }
  if (json.badDerivationBuffer != 0) {
    Damaged("\"derivation.buffers\": buffer " + std::to_string(json.badDerivationBuffer) +
            " must be an object of \"ph\" and \"raw\" numbers and \"temperature\" a number or "
            "null.");
  }
  derivation.buffers = json.derivationBuffers;
  return derivation;
}

// A recalibration holds its calibration as its base's kind does: a plain one
// as version 1 (params, analysis, a table of [pH, raw]), one over
// temperatures as the temperature kind (its "temperature" object, a table of
// [temperature, pH, raw]). "temperature" is null for a plain one.
CalibrationFileRead ReadRecalibrationFile(const CalibrationJson& json) {
  const Derivation derivation = ReadDerivation(json);
  const Json& temperature = Member(json.root, "temperature", "temperature");
  if (!temperature.is_null() && !temperature.is_object()) {
    Damaged("\"temperature\" must be an object, or null for a calibration without one.");
  }
  return {temperature.is_null() ? ReadVersionOne(json) : ReadTemperatureKind(json), derivation};
}

// The kinds of calibration a file of version 2 may hold, each with its
// reader. A new kind is one more reader here and one more writer below.
struct KindReader {
  std::string_view kind;
  CalibrationFileRead (*read)(const CalibrationJson& json);
};
constexpr std::array<KindReader, 2> kKindReaders = {
    {{kKindTemperature, ReadTemperatureFile}, {kKindRecalibration, ReadRecalibrationFile}}};

// --- Writing -----------------------------------------------------------------

OrderedJson ModelJson(const Curve& curve) {
  return {{"terms", curve.TermNames()},
          {"parameter_names", curve.ParameterNames()},
          {"equation", curve.EquationText()}};
}

// The members every file of version 2 starts with.
OrderedJson VersionTwoHead(std::string_view kind, std::string_view created,
                           std::string_view programVersion, const Curve& curve) {
  return {{"format", kCalibrationFormat},
          {"version", kLatestCalibrationVersion},
          {"kind", kind},
          {"created", created},
          {"program_version", programVersion},
          {"model", ModelJson(curve)}};
}

OrderedJson MatrixJson(const std::optional<Matrix>& matrix) {
  if (!matrix) return nullptr;
  OrderedJson rows = OrderedJson::array();
  for (const std::vector<double>& row : *matrix) rows.push_back(ToJson(row));
  return rows;
}

// How a calibration over temperatures changes with T, as its file holds it.
OrderedJson TemperatureJson(const TemperatureDependence& dependence) {
  OrderedJson varies = OrderedJson::object();
  for (size_t k = 0; k < kParameterCaptions.size(); ++k) {
    varies[std::string(kParameterCaptions[k])] = dependence.model.varies[k];
  }
  return {{"reference_temperature", dependence.model.referenceTemperature},
          {"varies", varies},
          {"order", dependence.model.Order()},
          {"params", ToJson(dependence.params)},
          {"covariance", MatrixJson(dependence.covariance)},
          {"temperature_range",
           {{"min", JsonNumber(dependence.temperatureMin)},
            {"max", JsonNumber(dependence.temperatureMax)}}},
          {"range_threshold", dependence.rangeThreshold}};
}

// A buffer named in a table, as a file records it: the catalogue's name, the
// source (its key and its citation with the year), the salinity and the
// pH's standard uncertainty.
void AddNamedBuffer(OrderedJson& object, const NamedBuffer& named) {
  object["buffer"] = named.name;
  object["equation"] = named.equation;
  object["source"] = named.source;
  object["salinity"] = named.salinity ? JsonNumber(*named.salinity) : OrderedJson(nullptr);
  object["u"] = JsonNumber(named.u);
}

OrderedJson DerivationJson(const Derivation& derivation) {
  OrderedJson buffers = OrderedJson::array();
  for (const DerivationBuffer& b : derivation.buffers) {
    OrderedJson buffer = {{"ph", JsonNumber(b.ph)},
                          {"raw", JsonNumber(b.raw)},
                          {"temperature", b.temperature ? JsonNumber(*b.temperature) : nullptr}};
    if (b.buffer) AddNamedBuffer(buffer, *b.buffer);
    buffers.push_back(std::move(buffer));
  }
  return {{"base_sha256", derivation.baseSha256},
          {"mode", derivation.mode},
          {"changed", derivation.changed},
          {"buffers", buffers}};
}

// A name that is not UTF-8 (a file name is any bytes) is written with
// replacement characters rather than refused.
std::string FileText(const OrderedJson& root) {
  return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

}  // namespace

OrderedJson JsonNumber(double value) {
  return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr);
}

std::string CalibrationFileText(const CalibrationFileContent& content) {
  const Calibration& calibration = content.calibration;
  const Curve curve(calibration.terms);
  OrderedJson points = OrderedJson::array();
  for (const TablePoint& point : content.points) {
    points.push_back({JsonNumber(point.ph), JsonNumber(point.raw)});
  }
  OrderedJson root;
  root["format"] = kCalibrationFormat;
  root["version"] = kCalibrationVersion;
  root["created"] = content.created;
  root["program_version"] = content.programVersion;
  root["model"] = ModelJson(curve);
  root["params"] = ToJson(calibration.params);
  // Only when recorded, so that a calibration without it is written as ever.
  if (calibration.calibrationTemperature) {
    root["calibration_temperature"] = JsonNumber(*calibration.calibrationTemperature);
  }
  root["analysis"] = content.analysis;
  root["fit"] = FitJson(content.fit);
  root["table"] = {{"name", content.tableName}, {"points", points}};
  return FileText(root);
}

std::string TemperatureCalibrationFileText(const TemperatureCalibrationFileContent& content) {
  const Calibration& calibration = content.calibration;
  if (!calibration.temperature) {
    throw std::invalid_argument("a temperature calibration file needs a temperature dependence");
  }
  const Curve curve(calibration.terms);
  OrderedJson points = OrderedJson::array();
  for (const TemperatureTablePoint& point : content.points) {
    points.push_back({JsonNumber(point.temperature), JsonNumber(point.ph), JsonNumber(point.raw)});
  }
  OrderedJson root =
      VersionTwoHead(kKindTemperature, content.created, content.programVersion, curve);
  root["temperature"] = TemperatureJson(*calibration.temperature);
  root["analysis"] = content.analysis;
  root["groups"] = content.groups;
  root["fit"] = content.fit;
  root["table"] = {
      {"name", content.tableName}, {"columns", {"temperature", "pH", "raw"}}, {"points", points}};
  // A table that named its buffers: each point's buffer beside its pH, in
  // the points' order (null for a point whose pH was typed).
  if (std::any_of(content.points.begin(), content.points.end(),
                  [](const TemperatureTablePoint& point) { return point.buffer.has_value(); })) {
    OrderedJson buffers = OrderedJson::array();
    for (const TemperatureTablePoint& point : content.points) {
      if (!point.buffer) {
        buffers.push_back(nullptr);
        continue;
      }
      OrderedJson buffer = {{"ph", JsonNumber(point.ph)}};
      AddNamedBuffer(buffer, *point.buffer);
      buffers.push_back(std::move(buffer));
    }
    root["table"]["buffers"] = std::move(buffers);
  }
  return FileText(root);
}

std::string RecalibrationKindFileText(const RecalibrationFileContent& content) {
  const Calibration& calibration = content.calibration;
  const Curve curve(calibration.terms);
  OrderedJson root =
      VersionTwoHead(kKindRecalibration, content.created, content.programVersion, curve);
  if (calibration.temperature) {
    root["temperature"] = TemperatureJson(*calibration.temperature);
  } else {
    root["params"] = ToJson(calibration.params);
    root["temperature"] = nullptr;
  }
  root["analysis"] = content.analysis;
  root["derivation"] = DerivationJson(content.derivation);
  root["table"] = content.table;
  return FileText(root);
}

Calibration ParseCalibrationFile(std::string_view text) {
  return ReadCalibrationFile(text).calibration;
}

CalibrationFileRead ReadCalibrationFile(std::string_view text) {
  const CalibrationJson json = ParseCalibrationJson(text);
  const Json& root = json.root;
  if (CheckFormat(root) == 1) {
    // A kind is of version 2: a file of version 1 is a full calibration.
    if (root.contains("kind")) {
      Damaged(
          "\"kind\" belongs to a file of version 2; a file of version 1 is a full "
          "calibration.");
    }
    return {ReadVersionOne(json), std::nullopt};
  }
  const auto kind = root.find("kind");
  if (kind == root.end() || !kind->is_string()) {
    Damaged("\"kind\" must name the kind of calibration, such as \"" +
            std::string(kKindTemperature) + "\".");
  }
  const std::string name = kind->get<std::string>();
  const auto reader = std::find_if(kKindReaders.begin(), kKindReaders.end(),
                                   [&](const KindReader& k) { return k.kind == name; });
  if (reader == kKindReaders.end()) {
    throw CalibrationFileError("The calibration file holds a calibration of the kind " +
                               Quoted(Excerpt(name)) + ", which this program does not know.");
  }
  return reader->read(json);
}

Calibration LoadCalibrationFile(const std::string& path) {
  const FileBytes file = ReadFileBytes(path, kMaxCalibrationFileBytes);
  if (!file.bytes) {
    throw CalibrationFileError("Cannot read the calibration file \"" + path + "\": " + file.reason +
                               ".");
  }
  try {
    return ParseCalibrationFile(*file.bytes);
  } catch (const CalibrationFileError& error) {
    throw CalibrationFileError("\"" + path + "\": " + error.what());
  }
}

}  // namespace kalvory
