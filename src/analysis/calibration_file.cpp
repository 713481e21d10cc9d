// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/calibration_file.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "analysis/curve.h"
#include "base/file_bytes.h"
#include "base/numbers.h"

namespace kalvory {
namespace {

using Json = nlohmann::ordered_json;

// JSON has no infinity or NaN: such a number is written as null, as is a
// value that is undefined.
Json ToJson(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}
// Each element goes through the scalar overload, so a non-finite entry becomes null in its own
// place and the array keeps its length and order.
Json ToJson(const std::vector<double>& values) {
  Json array = Json::array();
  for (double value : values) array.push_back(ToJson(value));
  return array;
}
// A matrix becomes an array of row arrays, each row through the vector overload, so the shape is
// kept and only non-finite entries turn into null.
Json ToJson(const Matrix& rows) {
  Json array = Json::array();
  for (const std::vector<double>& row : rows) array.push_back(ToJson(row));
  return array;
}
// The keys are the ones ReadUsableRange looks up; bestU95 is written as "best_u95".
Json ToJson(const UsableRange& range) {
  return {{"from", ToJson(range.from)},
          {"to", ToJson(range.to)},
          {"threshold", ToJson(range.threshold)},
          {"best_u95", ToJson(range.bestU95)}};
}

// After the overloads it forwards to, so that its calls find them.
template <typename T>
Json ToJson(const std::optional<T>& value) {
  // An empty optional and a non-finite value both become null, so the file cannot tell them apart;
  // on reading, NumberOrNull and the other readers turn null back into no value.
  return value ? ToJson(*value) : Json(nullptr);
}

Json ToJson(const PointAnalysis& point) {
  return {{"ph", ToJson(point.ph)},          {"raw", ToJson(point.raw)},
          {"fitted", ToJson(point.fitted)},  {"residual", ToJson(point.residual)},
          {"ph_read", ToJson(point.phRead)}, {"ph_error", ToJson(point.phError)},
          {"u95", ToJson(point.u95)}};
}

// --- Reading -----------------------------------------------------------------

[[noreturn]] void Damaged(const std::string& what) {
  // Every reading error goes through here, so each message starts with the same sentence; being
  // [[noreturn]], it lets callers such as Member go on to use the found value with no other path.
  throw CalibrationFileError("The calibration file is damaged: " + what);
}

// No escaping is done; the paths passed in are fixed dotted names such as model.terms.
std::string Quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

// A missing key throws rather than giving null, which keeps an absent member apart from an
// explicit JSON null; the reference points into `object` and lives only as long as the parsed
// root.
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

// Integers and floats both pass is_number, and get<double> turns an integer such as 7 into 7.0;
// `expected` lets the message describe the whole container, for example "a list of 4 numbers",
// rather than the single item.
double NumberIn(const Json& value, std::string_view path, std::string_view expected) {
  if (!value.is_number()) {
    Damaged(Quoted(path) + " must be " + std::string(expected) + ".");
  }
  return value.get<double>();
}

// The key must be present (Member throws otherwise), while an explicit null gives no value: the
// counterpart of ToJson writing an empty optional or a non-finite number.
std::optional<double> NumberOrNull(const Json& object, std::string_view key,
                                   std::string_view path) {
  const Json& member = Member(object, key, path);
  if (member.is_null()) return std::nullopt;
  return NumberIn(member, path, "a number or null");
}

std::vector<double> Numbers(const Json& value, size_t count, std::string_view path,
                            std::string_view expected) {
  // The length is checked before the items, so a list of the wrong length gets the list message
  // even when its items are also bad.
  if (!value.is_array() || value.size() != count) {
    Damaged(Quoted(path) + " must be " + std::string(expected) + ".");
  }
  std::vector<double> numbers;
  for (const Json& item : value) numbers.push_back(NumberIn(item, path, expected));
  return numbers;
}

// The checks go in order: an object, a "format" string equal to kCalibrationFormat, then an
// integer version equal to kCalibrationVersion; an unrelated JSON file is thus called "not a
// calibration file" before any version is looked at.
void CheckFormat(const Json& root) {
  if (!root.is_object()) {
    throw CalibrationFileError("The file is not a calibration file: it holds no JSON object.");
  }
  const auto format = root.find("format");
  if (format == root.end()) {
    throw CalibrationFileError("The file is not a calibration file: it has no \"format\".");
  }
  if (!format->is_string() || *format != kCalibrationFormat) {
    // dump with the replace handler can quote a format whose string is not valid UTF-8 in the
    // message instead of throwing while building it.
    throw CalibrationFileError("The file is not a calibration file: its format is " +
                               format->dump(-1, ' ', false, Json::error_handler_t::replace) +
                               ", not \"" + std::string(kCalibrationFormat) + "\".");
  }
  const auto version = root.find("version");
  // Only a JSON integer passes: 1.0 or "1" counts as no version number.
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
  // Checking for a non-empty array of strings first keeps get from throwing a library type error;
  // whether each name is in the catalogue is left to Curve in ParseCalibrationFile.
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
    // Numbers checks both entries of the pair, so a raw value that is not a number is refused even
    // though only the pH at index 0 is used.
    const double ph = Numbers(point, 2, "table.points", kExpected)[0];
    // The first point seeds the range, so the initial {0, 0} never enters min or max: points
    // [[7.2, 0.5], [4.0, 0.9], [9.1, 0.3]] give (4.0, 9.1).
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
  // p is the model's parameter count, so a four-parameter model needs exactly four rows, and each
  // row is then checked for four numbers.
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
  // Builds the full path per key, such as "analysis.usable_range.best_u95"; all four must be
  // numbers, and null is refused here although the range as a whole may be null.
  const auto number = [&](std::string_view key) {
    const std::string path = "analysis.usable_range." + std::string(key);
    return NumberIn(Member(range, key, path), path, "a number");
  };
  return UsableRange{number("from"), number("to"), number("threshold"), number("best_u95")};
}

}  // namespace

// ci95 and refined become null when absent, while warnings and data are always arrays, possibly
// empty; residual_sd, t_975, covariance and usable_range are taken from the calibration, the same
// fields ParseCalibrationFile reads back.
Json AnalysisJson(const Analysis& analysis) {
  const Calibration& c = analysis.calibration;
  Json intervals = nullptr;
  if (analysis.ci95) {
    intervals = Json::array();
    for (const Interval& interval : *analysis.ci95) {
      intervals.push_back({ToJson(interval.low), ToJson(interval.high)});
    }
  }
  Json refined = nullptr;
  if (analysis.refined) {
    refined = {{"params", ToJson(analysis.refined->params)},
               {"sum_of_squares", ToJson(analysis.refined->sumOfSquares)},
               {"start", analysis.refined->start}};
  }
  Json warnings = Json::array();
  for (const AnalysisWarning& warning : analysis.warnings) {
    warnings.push_back({{"code", warning.code}, {"message", warning.message}});
  }
  Json data = Json::array();
  for (const PointAnalysis& point : analysis.points) data.push_back(ToJson(point));
  return {{"dof", analysis.dof},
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
}

std::string CalibrationFileText(const CalibrationFileContent& content) {
  const Analysis& analysis = content.analysis;
  const Curve curve(analysis.calibration.terms);
  const auto p = static_cast<size_t>(curve.ParamCount());
  Json points = Json::array();
  for (const PointAnalysis& point : analysis.points) {
    // Each point is written as a [pH, raw] pair, the shape ReadPhRange expects.
    points.push_back({ToJson(point.ph), ToJson(point.raw)});
  }
  // initial_values copies initial[1] through initial[p], skipping index 0, so for p = 4 the span
  // must hold at least five values; iterations is the evaluation count divided by
  // kEvaluationsPerIteration with integer division, so 37 evaluations at 4 per iteration give 9.
  const Json root = {
      {"format", kCalibrationFormat},
      {"version", kCalibrationVersion},
      {"created", content.created},
      {"program_version", content.programVersion},
      {"model",
       {{"terms", curve.TermNames()},
        {"parameter_names", curve.ParameterNames()},
        {"equation", curve.EquationText()}}},
      {"params", ToJson(analysis.calibration.params)},
      {"analysis", AnalysisJson(analysis)},
      {"fit",
       {{"initial_values",
         std::vector<double>(content.initial.begin() + 1, content.initial.begin() + 1 + p)},
        {"tolerance", LeadingNumber(content.settings.toleranceText)},
        {"max_iterations", LeadingNumber(content.settings.maxItersText)},
        {"evaluations", content.fit.count},
        {"iterations", content.fit.count / kEvaluationsPerIteration},
        {"message", content.fit.message}}},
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
    // Everything up to and including the first "] " is cut, leaving only the library's description
    // after its bracketed tag; with no such marker the whole text is kept.
    if (const size_t tag = detail.find("] "); tag != std::string::npos) detail.erase(0, tag + 2);
    throw CalibrationFileError("The calibration file is not valid JSON (" + detail + ").");
  }
  // Format and version are checked before any content, so a file of another version gets the
  // version message rather than a message about a missing member.
  CheckFormat(root);

  Calibration calibration;
  calibration.terms = ReadTerms(root);
  size_t p = 0;
  try {
    // Curve's constructor rejects terms outside the catalogue with std::invalid_argument, which
    // becomes a damaged-file error naming model.terms; p then fixes the lengths of params and
    // covariance.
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
  // The read is capped at kMaxCalibrationFileBytes; when bytes is empty, reason says why and is
  // quoted in the message.
  const FileBytes file = ReadFileBytes(path, kMaxCalibrationFileBytes);
  if (!file.bytes) {
    throw CalibrationFileError("Cannot read the calibration file \"" + path + "\": " + file.reason +
                               ".");
  }
  try {
    return ParseCalibrationFile(*file.bytes);
  } catch (const CalibrationFileError& error) {
    // Only CalibrationFileError is wrapped, gaining the quoted path in front, for example
    // "\"cal.json\": The calibration file is damaged: ...".
    throw CalibrationFileError("\"" + path + "\": " + error.what());
  }
}

}  // namespace kalvory
