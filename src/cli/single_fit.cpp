// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/single_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

std::string Number(double value, const char* format) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, value);
  return buffer.data();
}

void PrintJson(const CalibrationResult& result, const FitState& state,
               const std::optional<nlohmann::ordered_json>& analysis,
               std::optional<std::string_view> file, std::ostream& out) {
  nlohmann::ordered_json json;
  if (file) json["file"] = *file;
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
std::optional<std::string> OverwritesTable(const std::string& table, const TableFiles& files) {
  const auto check = [&](const std::optional<std::string>& path,
                         std::string_view what) -> std::optional<std::string> {
    if (!path || !SameFile(*path, table)) return std::nullopt;
    return "refusing to write the " + std::string(what) + " " + *path + " over the table " + table +
           " it is made from";
  };
  if (auto refusal = check(files.report, "report")) return refusal;
  return check(files.calibration, "calibration file");
}

// The messages that refused a table, as one reason for the summary.
std::string JoinMessages(const std::vector<std::string>& messages) {
  std::string reason;
  for (const std::string& message : messages) {
    if (!reason.empty()) reason += "; ";
    reason += message;
  }
  return reason.empty() ? "the table cannot be fitted" : reason;
}

// The numbers of a fitted table's summary row.
void SummariseFit(const CalibrationResult& result, const FitState& state,
                  const std::optional<Analysis>& analysis, SummaryRow& row) {
  for (int k = 1; k <= state.NParams; ++k) row.params.emplace_back(result.params[k]);
  row.sumOfSquares = result.sumOfSquares;
  row.rms = result.rms;
  if (!analysis) return;
  if (analysis->standardErrors) {
    row.standardErrors.assign(analysis->standardErrors->begin(), analysis->standardErrors->end());
  }
  row.rSquared = analysis->rSquared;
  if (const auto& range = analysis->calibration.usableRange) {
    row.usableFrom = range->from;
    row.usableTo = range->to;
  }
  for (const AnalysisWarning& warning : analysis->warnings) row.warnings.emplace_back(warning.code);
}

}  // namespace

std::string ParameterLabel(const CommandLine& line, std::size_t k) {
  if (IsSigmoidModel(line.modelTerms) && k < kParameterCaptions.size())
    return std::string(kParameterCaptions[k]);
  return k < 26 ? std::string(1, static_cast<char>('a' + k)) : "p" + std::to_string(k + 1);
}

int RunSingleFit(const CommandLine& line, const ReportDate& now, std::string_view created,
                 std::ostream& out, std::ostream& err) {
  return FitAndPrintTable(line, line.file, {line.report, line.calibration}, false, now, created,
                          out, err)
      .status;
}

TableFitOutcome FitAndPrintTable(const CommandLine& line, const std::string& table,
                                 const TableFiles& files, bool namedInJson, const ReportDate& now,
                                 std::string_view created, std::ostream& out, std::ostream& err) {
  TableFitOutcome outcome{.row = {.file = table}};
  if (auto refusal = OverwritesTable(table, files)) {
    err << "kalvory: " << *refusal << '\n';
    outcome.status = kExitNotFittable;
    outcome.row.refusal = std::move(refusal);
    return outcome;
  }
  StreamDialogs dialogs(err);
  const TableFit fit = FitTableFile(table, line.modelTerms,
                                    {.initialValueTexts = line.guess,
                                     .toleranceText = line.tolerance,
                                     .maxItersText = line.maxIters,
                                     .decimalSeparator = kDecimalSeparator},
                                    dialogs);
  if (fit.outcome) outcome.row.points = fit.state.NData;
  if (!fit.outcome || fit.outcome->stop != FitCommandStop::Fitted) {
    outcome.row.refusal = JoinMessages(dialogs.PrintMessages(false, table));
    outcome.status = fit.outcome ? ExitStatus(fit.outcome->stop) : kExitNotFittable;
    return outcome;
  }
  dialogs.PrintMessages(true, table);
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
  SummariseFit(result, fit.state, analysis, outcome.row);

  if (line.json) {
    std::optional<nlohmann::ordered_json> analysisJson;
    if (analysis) analysisJson = AnalysisJson(*analysis);
    if (failed) {
      if (!analysisJson)
        analysisJson = nlohmann::ordered_json{{"warnings", nlohmann::ordered_json::array()}};
      (*analysisJson)["warnings"].push_back(
          {{"code", kWarningFitFailed}, {"message", kFitFailedMessage}});
    }
    PrintJson(result, fit.state, analysisJson,
              namedInJson ? std::optional<std::string_view>(table) : std::nullopt, out);
  } else {
    PrintText(line, texts, out);
    if (analysis && !failed) PrintAnalysisText(line, *analysis, out);
    out << std::flush;
  }
  outcome.printedResult = true;
  if (failed) {
    err << "kalvory: " << table << ": " << kFitFailedMessage << '\n';
    outcome.row.warnings.emplace_back(kWarningFitFailed);
    outcome.row.refusal = std::string(kFitFailedMessage);
    outcome.status = kExitFailure;
    return outcome;
  }

  if (files.report) {
    std::array<std::string, 4> results;
    std::copy_n(texts.params.begin(), std::min(texts.params.size(), results.size()),
                results.begin());
    if (const auto error = WriteCalibrationReport(*files.report, results, fit.table, now,
                                                  ReportFormat{}, dialogs)) {
      dialogs.PrintMessages(true, table);
      err << kReportErrorPrefix << *files.report << ": " << *error << '\n';
      outcome.status = kExitFailure;
      return outcome;
    }
  }
  dialogs.PrintMessages(true, table);
  if (files.calibration) {
    if (!analysis || !initial) return outcome;  // kExitFailure
    const CalibrationSettings settings{.toleranceText = line.tolerance,
                                       .maxItersText = line.maxIters};
    const std::string text = CalibrationFileText({.analysis = *analysis,
                                                  .initial = *initial,
                                                  .settings = settings,
                                                  .fit = result,
                                                  .tableName = table,
                                                  .created = created,
                                                  .programVersion = kVersion});
    if (const auto error = WriteFileAtomically(*files.calibration, text)) {
      err << "kalvory: cannot write the calibration file " << *files.calibration << ": " << *error
          << '\n';
      return outcome;  // kExitFailure
    }
  }
  outcome.status = kExitFitted;
  return outcome;
}

}  // namespace kalvory
