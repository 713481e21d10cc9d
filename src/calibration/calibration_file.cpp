// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/calibration_file.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/file_bytes.h"
#include "base/text.h"
#include "calibration/curve.h"

namespace kalvory {
namespace {

using Json = nlohmann::ordered_json;

Json ToJson(const std::vector<double>& values) {
  Json array = Json::array();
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
    throw CalibrationFileError("The file is not a calibration file: its format is " +
                               format->dump(-1, ' ', false, Json::error_handler_t::replace) +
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

// The lowest and highest pH of the table's points.
std::pair<double, double> ReadPhRange(const Json& root) {
  const Json& points = Member(ObjectMember(root, "table", "table"), "points", "table.points");
  constexpr std::string_view kExpected = "a list of [pH, raw] pairs";
  if (!points.is_array() || points.empty()) {
    Damaged("\"table.points\" must be " + std::string(kExpected) + ".");
  }
  std::pair<double, double> range{0.0, 0.0};
  bool first = true;
  for (const Json& point : points) {
    const double ph = Numbers(point, 2, "table.points", kExpected)[0];
    range = first ? std::pair{ph, ph}
                  : std::pair{std::min(range.first, ph), std::max(range.second, ph)};
    first = false;
  }
  return range;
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

}  // namespace

Json JsonNumber(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

std::string CalibrationFileText(const CalibrationFileContent& content) {
  const Calibration& calibration = content.calibration;
  const Curve curve(calibration.terms);
  Json points = Json::array();
  for (const TablePoint& point : content.points) {
    points.push_back({JsonNumber(point.ph), JsonNumber(point.raw)});
  }
  const FitRecord& fit = content.fit;
  const Json root = {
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
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Calibration ParseCalibrationFile(std::string_view text) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::exception& error) {
    // A syntax error, or a number beyond the double range (1e999). what()
    // begins with the library's own tag in brackets.
    std::string detail = error.what();
    if (const size_t tag = detail.find("] "); tag != std::string::npos) detail.erase(0, tag + 2);
    throw CalibrationFileError("The calibration file is not valid JSON (" + detail + ").");
  }
  CheckFormat(root);

  Calibration calibration;
  calibration.terms = ReadTerms(root);
  size_t p = 0;
  try {
    p = static_cast<size_t>(Curve(calibration.terms).ParamCount());
  } catch (const std::invalid_argument& error) {
    Damaged(std::string("\"model.terms\": ") + error.what());
  }
  calibration.params = Numbers(Member(root, "params", "params"), p, "params",
                               "a list of " + std::to_string(p) + " numbers");
  std::tie(calibration.phMin, calibration.phMax) = ReadPhRange(root);
  const Json& analysis = ObjectMember(root, "analysis", "analysis");
  calibration.residualSd = NumberOrNull(analysis, "residual_sd", "analysis.residual_sd");
  calibration.t975 = NumberOrNull(analysis, "t_975", "analysis.t_975");
  calibration.covariance = ReadCovariance(analysis, p);
  calibration.usableRange = ReadUsableRange(analysis);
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
