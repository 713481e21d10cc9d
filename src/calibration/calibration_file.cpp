// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/calibration_file.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/file_bytes.h"
#include "base/text.h"
#include "calibration/calibration_json.h"
#include "calibration/curve.h"

namespace kalvory {
namespace {

using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

OrderedJson ToJson(const std::vector<double>& values) {
  OrderedJson array = OrderedJson::array();
  for (double value : values) array.push_back(JsonNumber(value));
  return array;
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

void CheckFormat(const Json& root) {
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
  if (*version != kCalibrationVersion) {
    throw CalibrationFileError("The calibration file has version " + version->dump() +
                               "; this program reads version " +
                               std::to_string(kCalibrationVersion) + " only.");
  }
}

std::vector<std::string> ReadTerms(const Json& root) {
  const Json& terms = Member(ObjectMember(root, "model", "model"), "terms", "model.terms");
  if (!terms.is_array() || terms.empty() ||
      !std::all_of(terms.begin(), terms.end(), [](const Json& t) { return t.is_string(); })) {
    Damaged("\"model.terms\" must be a list of the model's terms.");
  }
  return terms.get<std::vector<std::string>>();
}

// The lowest and highest pH of the table's points, which the parse folded.
std::pair<double, double> ReadPhRange(const CalibrationJson& json) {
  const Json& points = Member(ObjectMember(json.root, "table", "table"), "points", "table.points");
  if (!points.is_array() || json.points == 0 || !json.pointsArePairs) {
    Damaged("\"table.points\" must be a list of [pH, raw] pairs.");
  }
  return {json.phMin, json.phMax};
}

std::optional<Matrix> ReadCovariance(const Json& analysis, size_t p) {
  const Json& covariance = Member(analysis, "covariance", "analysis.covariance");
  if (covariance.is_null()) return std::nullopt;
  const std::string expected =
      "a " + std::to_string(p) + " x " + std::to_string(p) + " table of numbers, or null";
  if (!covariance.is_array() || covariance.size() != p) {
    Damaged("\"analysis.covariance\" must be " + expected + ".");
  }
  Matrix rows;
  for (const Json& row : covariance) {
    rows.push_back(Numbers(row, p, "analysis.covariance", expected));
  }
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
void CheckStatistics(const Calibration& c) {
  if (c.residualSd && !(*c.residualSd >= 0.0)) {
    Damaged("\"analysis.residual_sd\" must be at least 0.");
  }
  if (c.t975 && !(*c.t975 > 0.0)) Damaged("\"analysis.t_975\" must be above 0.");
  if (!c.covariance) return;
  const Matrix& m = *c.covariance;
  const Eigen::Index p = static_cast<Eigen::Index>(m.size());
  Eigen::VectorXd scale(p);
  for (Eigen::Index i = 0; i < p; ++i) {
    const double variance = m[static_cast<size_t>(i)][static_cast<size_t>(i)];
    if (!(variance >= 0.0)) {
      Damaged("\"analysis.covariance\" has a negative variance on its diagonal.");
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
    Damaged("\"analysis.covariance\" is not symmetric.");
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(scaled, Eigen::EigenvaluesOnly);
  const Eigen::VectorXd& eigenvalues = solver.eigenvalues();  // in increasing order
  if (solver.info() != Eigen::Success ||
      !(eigenvalues(0) >= -kCovarianceRounding * std::max(1.0, eigenvalues(p - 1)))) {
    Damaged("\"analysis.covariance\" is not a covariance: it is not positive semi-definite.");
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
  const FitRecord& fit = content.fit;
  const OrderedJson root = {
      {"format", kCalibrationFormat},
      {"version", kCalibrationVersion},
      {"created", content.created},
      {"program_version", content.programVersion},
      {"model",
       {{"terms", curve.TermNames()},
        {"parameter_names", curve.ParameterNames()},
        {"equation", curve.EquationText()}}},
      {"params", ToJson(calibration.params)},
      {"analysis", content.analysis},
      {"fit",
       {{"initial_values", std::vector<double>(fit.initialValues.begin(), fit.initialValues.end())},
        {"tolerance", fit.tolerance},
        {"max_iterations", fit.maxIterations},
        {"evaluations", fit.evaluations},
        {"iterations", fit.iterations},
        {"message", fit.message}}},
      {"table", {{"name", content.tableName}, {"points", points}}},
  };
  // A name that is not UTF-8 (a file name is any bytes) is written with
  // replacement characters rather than refused.
  return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

Calibration ParseCalibrationFile(std::string_view text) {
  const CalibrationJson json = ParseCalibrationJson(text);
  const Json& root = json.root;
  CheckFormat(root);

  Calibration calibration;
  calibration.terms = ReadTerms(root);
  std::optional<Curve> curve;
  try {
    curve.emplace(calibration.terms);
  } catch (const std::invalid_argument& error) {
    Damaged(std::string("\"model.terms\": ") + error.what());
  }
  const auto p = static_cast<size_t>(curve->ParamCount());
  calibration.params = Numbers(Member(root, "params", "params"), p, "params",
                               "a list of " + std::to_string(p) + " numbers");
  std::tie(calibration.phMin, calibration.phMax) = ReadPhRange(json);
  const Json& analysis = ObjectMember(root, "analysis", "analysis");
  calibration.residualSd = NumberOrNull(analysis, "residual_sd", "analysis.residual_sd");
  calibration.t975 = NumberOrNull(analysis, "t_975", "analysis.t_975");
  calibration.covariance = ReadCovariance(analysis, p);
  calibration.usableRange = ReadUsableRange(analysis);
  CheckModel(calibration, *curve);
  CheckStatistics(calibration);
  CheckUsableRange(calibration);
  return calibration;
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
