// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/single_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "analysis/analysis.h"
#include "analysis/calibration_file.h"
#include "base/atomic_file.h"
#include "base/same_file.h"
#include "cli/json_text.h"
#include "cli/stream_dialogs.h"
#include "cli/table_fit.h"
#include "fit/initial_values.h"
#include "fit/model_builder.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

constexpr std::string_view kDecimalSeparator = ".";

// The warning that the command line adds to the analysis's own when the
// search ended without a usable result.
constexpr std::string_view kWarningFitFailed = "fit-failed";
constexpr std::string_view kFitFailedMessage =
    "The fit failed: the model has no finite value at the parameters the search ended with, so "
    "the result is not a calibration.";

int ExitStatus(FitCommandStop stop) {
  switch (stop) {
    case FitCommandStop::Fitted:
      return kExitFitted;
    case FitCommandStop::InitialValue:
    case FitCommandStop::DataTable:
    case FitCommandStop::TooFewPoints:
    case FitCommandStop::NoInitialValue:
      return kExitNotFittable;
    case FitCommandStop::Refused:
      break;
  }
  return kExitFailure;
}

// The search marks a model without a value at its vertex with kFailedSumSq;
// such a result, or one that is not finite, calibrates nothing.
bool FitFailed(const CalibrationResult& result, int nParams) {
  if (!std::isfinite(result.sumOfSquares) || result.sumOfSquares >= kFailedSumSq) return true;
  for (int k = 1; k <= nParams; ++k) {
    if (!std::isfinite(result.params[k])) return true;
  }
  return false;
}

bool IsSigmoid(const CommandLine& line) {
  return line.modelTerms.size() == 1 && line.modelTerms.front().catalogIndex == kSigmoidIndex;
}

// The caption of parameter k (from 0): the sigmoid's names, else a, b, c ...
std::string ParameterLabel(const CommandLine& line, size_t k) {
  if (IsSigmoid(line) && k < kParameterCaptions.size()) return std::string(kParameterCaptions[k]);
  return k < 26 ? std::string(1, static_cast<char>('a' + k)) : "p" + std::to_string(k + 1);
}

std::string Number(double value, const char* format) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, value);
  return buffer.data();
}

void PrintJson(const CalibrationResult& result, const FitState& state,
               const std::optional<nlohmann::ordered_json>& analysis, std::ostream& out) {
  nlohmann::ordered_json json;
  json["params"] = nlohmann::ordered_json::array();
  for (int k = 1; k <= state.NParams; ++k) json["params"].push_back(result.params[k]);
  json["sum_of_squares"] = result.sumOfSquares;
  json["rms"] = result.rms ? nlohmann::ordered_json(*result.rms) : nlohmann::ordered_json();
  json["evaluations"] = result.count;
  json["iterations"] = result.iterations;
  json["message"] = result.message;
  json["points"] = state.NData;
  if (analysis) json["analysis"] = *analysis;
  out << CompactJson(json) << '\n' << std::flush;
}

void PrintText(const CommandLine& line, const CalibrationTexts& texts, std::ostream& out) {
  for (size_t k = 0; k < texts.params.size(); ++k) {
    out << ParameterLabel(line, k) << ": " << texts.params[k] << '\n';
  }
  if (texts.rms) out << "RMS Error: " << *texts.rms << '\n';
  out << "Number of Iterations: " << texts.iterations << '\n';
  if (!texts.message.empty()) out << texts.message << '\n';
}

void PrintAnalysisText(const CommandLine& line, const Analysis& analysis, std::ostream& out) {
  if (analysis.standardErrors) {
    out << "Standard errors:\n";
    for (size_t k = 0; k < analysis.standardErrors->size(); ++k) {
      out << "  " << ParameterLabel(line, k) << ": "
          << Number(analysis.calibration.params[k], "%.6g") << " +- "
          << Number((*analysis.standardErrors)[k], "%.3g") << '\n';
    }
  }
  if (analysis.rSquared) out << "R-squared: " << Number(*analysis.rSquared, "%.6f") << '\n';
  if (const auto& range = analysis.calibration.usableRange) {
    out << "Usable range: pH " << Number(range->from, "%.2f") << " to " << Number(range->to, "%.2f")
        << " (U95 <= " << Number(range->threshold, "%g") << " pH)\n";
  } else {
    out << "Usable range: none\n";
  }
  for (const AnalysisWarning& warning : analysis.warnings) {
    out << "Warning (" << warning.code << "): " << warning.message << '\n';
  }
}

// Refuses, before anything is fitted, an output file that is the table itself
// (or a link to it): writing it would destroy the measurement.
std::optional<std::string> OverwritesTable(const CommandLine& line) {
  const auto check = [&](const std::optional<std::string>& path,
                         std::string_view what) -> std::optional<std::string> {
    if (!path || !SameFile(*path, line.file)) return std::nullopt;
    return "kalvory: refusing to write the " + std::string(what) + " " + *path +
           " over the table " + line.file + " it is made from";
  };
  if (auto refusal = check(line.report, "report")) return refusal;
  return check(line.calibration, "calibration file");
}

}  // namespace

int RunSingleFit(const CommandLine& line, const ReportDate& now, std::string_view created,
                 std::ostream& out, std::ostream& err) {
  if (const auto refusal = OverwritesTable(line)) {
    err << *refusal << '\n';
    return kExitNotFittable;
  }
  StreamDialogs dialogs(err);
  const TableFit fit = FitTableFile(line.file, line.modelTerms,
                                    {.initialValueTexts = line.guess,
                                     .toleranceText = line.tolerance,
                                     .maxItersText = line.maxIters,
                                     .decimalSeparator = kDecimalSeparator},
                                    dialogs);
  if (!fit.outcome || fit.outcome->stop != FitCommandStop::Fitted) {
    dialogs.PrintMessages(false, line.file);
    return fit.outcome ? ExitStatus(fit.outcome->stop) : kExitNotFittable;
  }
  dialogs.PrintMessages(true, line.file);
  const CalibrationResult& result = *fit.outcome->result;
  const CalibrationTexts& texts = *fit.outcome->texts;
  const bool failed = FitFailed(result, fit.state.NParams);

  // The fit read its initial values from the guess, parameter k from value
  // k - 1; the analysis refines from the same values.
  const std::optional<ParamVector> initial = ReadInitialValues(
      line.guess, fit.state.NParams, [](int k) { return k - 1; }, kDecimalSeparator);
  std::optional<Analysis> analysis;
  if (initial) {
    AnalysisOptions options;
    if (line.rangeThreshold) options.rangeThreshold = *line.rangeThreshold;
    try {
      analysis = Analyse(fit.state, result.params, *initial, options);
    } catch (const std::invalid_argument& error) {
      err << "kalvory: the fit cannot be analysed: " << error.what() << '\n';
    }
  }

  if (line.json) {
    std::optional<nlohmann::ordered_json> analysisJson;
    if (analysis) analysisJson = AnalysisJson(*analysis);
    if (failed) {
      if (!analysisJson)
        analysisJson = nlohmann::ordered_json{{"warnings", nlohmann::ordered_json::array()}};
      (*analysisJson)["warnings"].push_back(
          {{"code", kWarningFitFailed}, {"message", kFitFailedMessage}});
    }
    PrintJson(result, fit.state, analysisJson, out);
  } else {
    PrintText(line, texts, out);
    if (analysis && !failed) PrintAnalysisText(line, *analysis, out);
    out << std::flush;
  }
  if (failed) {
    err << "kalvory: " << line.file << ": " << kFitFailedMessage << '\n';
    return kExitFailure;
  }

  if (line.report) {
    std::array<std::string, 4> results;
    std::copy_n(texts.params.begin(), std::min(texts.params.size(), results.size()),
                results.begin());
    if (const auto error = WriteCalibrationReport(*line.report, results, fit.table, now,
                                                  ReportFormat{}, dialogs)) {
      dialogs.PrintMessages(true, line.file);
      err << kReportErrorPrefix << *line.report << ": " << *error << '\n';
      return kExitFailure;
    }
  }
  dialogs.PrintMessages(true, line.file);
  if (line.calibration) {
    if (!analysis || !initial) return kExitFailure;
    const CalibrationSettings settings{.toleranceText = line.tolerance,
                                       .maxItersText = line.maxIters};
    const std::string text = CalibrationFileText({.analysis = *analysis,
                                                  .initial = *initial,
                                                  .settings = settings,
                                                  .fit = result,
                                                  .tableName = line.file,
                                                  .created = created,
                                                  .programVersion = kVersion});
    if (const auto error = WriteFileAtomically(*line.calibration, text)) {
      err << "kalvory: cannot write the calibration file " << *line.calibration << ": " << *error
          << '\n';
      return kExitFailure;
    }
  }
  return kExitFitted;
}

}  // namespace kalvory
