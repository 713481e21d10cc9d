// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/single_fit.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_json.h"
#include "analysis/flagged_fit.h"
#include "base/numbers.h"
#include "base/same_file.h"
#include "cli/json_text.h"
#include "cli/results_written.h"
#include "cli/stream_dialogs.h"
#include "cli/table_fit.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

// The command line always uses "." as the decimal separator, whatever the window's setting.
constexpr std::string_view kDecimalSeparator = ".";

// Fitted maps to done and every input problem maps to refused. The final return covers a value
// outside the listed enumerators.
int ExitStatusOf(FitCommandStop stop) {
  switch (stop) {
    case FitCommandStop::Fitted:
      return kExitDone;
    case FitCommandStop::InitialValue:
    case FitCommandStop::DataTable:
    case FitCommandStop::TooFewPoints:
    case FitCommandStop::NoInitialValue:
      return kExitRefused;
    case FitCommandStop::Refused:
      // The command line never gives the search a model it refuses; least
      // squares refuses a table whose points show no transition.
      return kExitRefused;
  }
  return kExitFailure;
}

// Refuses, before anything is fitted, an output file that is the table itself
// (or a link to it): writing it would destroy the measurement.
std::optional<std::string> OverwritesTable(const std::string& table, const TableFiles& files) {
  // Gives nothing when the output is not asked for or is a different file. Otherwise it gives a
  // refusal naming the output and the table.
  const auto check = [&](const std::optional<std::string>& path,
                         std::string_view what) -> std::optional<std::string> {
    if (!path || !SameFile(*path, table)) return std::nullopt;
    return "refusing to write the " + std::string(what) + " " + *path + " over the table " + table +
           " it is made from";
  };
  // The report is checked first, so when both outputs point at the table only the report's refusal
  // is said.
  if (auto refusal = check(files.report, "report")) return refusal;
  if (auto refusal = check(files.calibration, "calibration file")) return refusal;
  // The two outputs of one run must not replace each other.
  if (files.report && files.calibration && SameOutput(*files.report, *files.calibration)) {
    return "refusing to write the report " + *files.report + " and the calibration file " +
           *files.calibration + " to one file";
  }
  return std::nullopt;
}

// The messages that refused a table, as one reason for the summary.
std::string JoinMessages(const std::vector<std::string>& messages) {
  // For example, {"x", "y"} joins to "x; y". With no messages the reason is the generic text, so a
  // refusal is never empty.
  std::string reason;
  for (const std::string& message : messages) {
    if (!reason.empty()) reason += "; ";
    reason += message;
  }
  return reason.empty() ? "the table cannot be fitted" : reason;
}

// --- Printing ----------------------------------------------------------------

void PrintJson(const CalibrationResult& result, const FitState& state,
               const std::optional<FittedCalibration>& fitted, std::optional<std::string_view> file,
               std::ostream& out) {
  // ordered_json keeps keys in the order they are set, so "file" comes first and "points" comes
  // before "analysis".
  nlohmann::ordered_json json;
  if (file) json["file"] = *file;
  json["params"] = nlohmann::ordered_json::array();
  for (const double value : ModelOrder(result.params, static_cast<size_t>(state.NParams))) {
    json["params"].push_back(value);
  }
  json["sum_of_squares"] = result.sumOfSquares;
  // A missing RMS is printed as JSON null, so the key is always present.
  json["rms"] = result.rms ? nlohmann::ordered_json(*result.rms) : nlohmann::ordered_json();
  // Any method other than least squares is named "simplex".
  json["method"] = result.method == FitMethod::LeastSquares ? "lm" : "simplex";
  json["evaluations"] = result.count;
  json["iterations"] = result.iterations;
  json["message"] = result.message;
  json["points"] = state.NData;
  // A fit that is usable but whose analysis threw gets no "analysis" key. Only an unusable fit
  // gets the fit-failed warning in its place.
  if (fitted) {
    json["analysis"] = AnalysisJson(fitted->analysis);
  } else if (!IsUsable(result)) {
    // Without an analysis the failure is still said where scripts look.
    json["analysis"] = {
        {"warnings", nlohmann::ordered_json::array(
                         {{{"code", kWarningFitFailed}, {"message", kFitFailedMessage}}})}};
  }
  // One compact line per result, so a batch prints one line per table.
  out << CompactJson(json) << '\n';
}

void PrintText(const CommandLine& line, const CalibrationTexts& texts, std::ostream& out) {
  // ParameterLabel supplies each name. The message line is skipped when it is empty, as it is for
  // a search that converged.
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
      // Values are shown to 6 significant digits and their errors to 3.
      out << "  " << ParameterLabel(line, k) << ": "
          << SignificantText(analysis.calibration.params[k], 6) << " +- "
          << SignificantText((*analysis.standardErrors)[k], 3) << '\n';
    }
  }
  if (analysis.rSquared) out << "R-squared: " << FixedText(*analysis.rSquared, 6) << '\n';
  // The range ends are shown to two decimals. Without a range the line still appears, as "none".
  if (const auto& range = analysis.calibration.usableRange) {
    out << "Usable range: pH " << FixedText(range->from, 2) << " to " << FixedText(range->to, 2)
        << " (U95 <= " << SignificantText(range->threshold, 6) << " pH)\n";
  } else {
    out << "Usable range: none\n";
  }
  if (const auto& test = analysis.lackOfFit) {
    out << "Lack of fit: F = " << SignificantText(test->f, 4) << " (" << test->lackOfFitDof << ", "
        << test->pureErrorDof << " degrees of freedom), p = " << SignificantText(test->pValue, 3)
        << '\n';
  }
  for (const AnalysisWarning& warning : analysis.warnings) {
    out << "Warning (" << warning.code << "): " << warning.message << '\n';
  }
}

// The result of a table that the search ran on, as text or one JSON object.
// Returns why it could not be written, if it could not.
std::optional<std::string> PrintResult(const CommandLine& line, const TableFit& fit,
                                       const TableOutcome& outcome,
                                       std::optional<std::string_view> file, std::ostream& out) {
  const CalibrationResult& result = *outcome.result;
  // The whole result is built in memory first, so that it reaches `out` in one WriteResults call
  // whose failure reason can be returned.
  std::ostringstream text;
  if (line.json) {
    PrintJson(result, fit.state, outcome.fitted, file, text);
  } else {
    PrintText(line, *fit.outcome->texts, text);
    // A fit that is not usable prints only the search's lines.
    if (outcome.fitted && outcome.fitted->usable) {
      PrintAnalysisText(line, outcome.fitted->analysis, text);
    }
  }
  return WriteResults(out, text.str());
}

// --- Writing -----------------------------------------------------------------

// Writes the report and the calibration file asked for; the exit status. A
// flagged fit's calibration file is held back (outcome.heldBack).
int WriteTableFiles(const TableFit& fit, TableOutcome& outcome, const std::string& table,
                    const TableFiles& files, const ReportDate& now, std::string_view created,
                    StreamDialogs& dialogs, std::ostream& err) {
  if (files.report) {
    const CalibrationTexts& texts = *fit.outcome->texts;
    // The report takes a fixed number of slots. Extra parameters are dropped and missing ones stay
    // empty strings.
    std::array<std::string, kSlotsPerTerm> results;
    std::copy_n(texts.params.begin(), std::min(texts.params.size(), results.size()),
                results.begin());
    // A least-squares fit may have replicates, which its report lists too.
    const EqualPhValues equalPh = outcome.result->method == FitMethod::LeastSquares
                                      ? EqualPhValues::Allowed
                                      : EqualPhValues::Refused;
    if (const auto error = WriteCalibrationReport(*files.report, results, fit.table, now,
                                                  ReportFormat{}, dialogs, equalPh)) {
      // The dialogs' messages are said on both paths, and before the report's own error when there
      // is one.
      dialogs.PrintMessages(true, table);
      err << kReportErrorPrefix << *files.report << ": " << *error << '\n';
      return kExitFailure;
    }
  }
  dialogs.PrintMessages(true, table);
  if (files.calibration) {
    // No analysis means no calibration file. Its failure was already said on `err`, so nothing
    // more is printed.
    if (!outcome.fitted) return kExitFailure;  // the analysis failed, and said so
    if (!outcome.flagged.empty()) {
      // The held-back codes are kept in the outcome so that the batch summary can name them. The
      // file is not written.
      outcome.heldBack = outcome.flagged;
      err << HeldBackMessage(table,
                             "the calibration file " + *files.calibration + " was not written",
                             outcome.heldBack);
      return kExitFailure;
    }
    // The file records the table's path, the creation time and kVersion.
    if (const auto error = WriteCalibrationFile(
            *files.calibration, *outcome.fitted,
            {.tableName = table, .created = created, .programVersion = kVersion})) {
      err << "kalvory: cannot write the calibration file " << *files.calibration << ": " << *error
          << '\n';
      return kExitFailure;
    }
  }
  return kExitDone;
}

}  // namespace

std::string HeldBackMessage(std::string_view table, std::string_view whatWasHeldBack,
                            std::span<const std::string_view> codes) {
  std::string list;
  // For example, codes {"x", "y"} give the list "x, y", with no separator before the first code.
  for (const std::string_view code : codes) list += (list.empty() ? "" : ", ") + std::string(code);
  return "kalvory: " + std::string(table) + ": " + std::string(whatWasHeldBack) +
         ": the fit is flagged " + list + " (" + FlaggedReasons(codes) +
         "). Fit by least squares (--method lm) or from other initial values (--guess), or keep "
         "it anyway with --keep-flagged.\n";
}

std::string ParameterLabel(const CommandLine& line, std::size_t k) {
  // Sigmoid models use the captions. Other models, and indices past the captions, fall through to
  // letters.
  if (IsSigmoidModel(line.modelTerms) && k < kParameterCaptions.size())
    return std::string(kParameterCaptions[k]);
  // k = 0 gives "a" and k = 25 gives "z". From k = 26 on, names are "p" plus k + 1, so k = 26
  // gives "p27".
  return k < 26 ? std::string(1, static_cast<char>('a' + k)) : "p" + std::to_string(k + 1);
}

int RunSingleFit(const CommandLine& line, const ReportDate& now, std::string_view created,
                 std::ostream& out, std::ostream& err) {
  // A single table's JSON does not name its file.
  const TableOutcome outcome =
      RunTableFit(line, line.file, {line.report, line.calibration}, false, now, created, out, err);
  // A result that could not be written turns any status, even kExitDone, into kExitFailure, said
  // once.
  if (outcome.resultsNotWritten) return ResultsNotWritten(*outcome.resultsNotWritten, err);
  return outcome.status;
}

TableOutcome RunTableFit(const CommandLine& line, const std::string& table, const TableFiles& files,
                         bool namedInJson, const ReportDate& now, std::string_view created,
                         std::ostream& out, std::ostream& err) {
  TableOutcome outcome;
  // Checked before anything is read or fitted, so a refused run prints nothing on `out` and
  // touches no file.
  if (auto refusal = OverwritesTable(table, files)) {
    err << "kalvory: " << *refusal << '\n';
    outcome.status = kExitRefused;
    outcome.refusal = std::move(refusal);
    return outcome;
  }

  // The fit and its analysis.
  StreamDialogs dialogs(err);
  const FitCommandSettings settings{.initialValueTexts = line.guess,
                                    .toleranceText = line.tolerance,
                                    .maxItersText = line.maxIters,
                                    .decimalSeparator = kDecimalSeparator,
                                    .method = line.method,
                                    .selfStart = line.selfStart,
                                    // Taken by least squares only; the search refuses them.
                                    .equalPhValues = EqualPhValues::Allowed};
  const TableFit fit = FitTableFile(table, line.modelTerms, settings, dialogs);
  // Points are recorded only when the table was read, so a batch row can tell an unreadable table
  // apart.
  if (fit.outcome) outcome.points = fit.state.NData;
  if (!fit.outcome || fit.outcome->stop != FitCommandStop::Fitted) {
    // Messages printed with false are also returned and become the refusal. With no fit outcome at
    // all, as for an unreadable table, the status is kExitRefused.
    outcome.refusal = JoinMessages(dialogs.PrintMessages(false, table));
    outcome.status = fit.outcome ? ExitStatusOf(fit.outcome->stop) : kExitRefused;
    return outcome;
  }
  dialogs.PrintMessages(true, table);
  outcome.result = fit.outcome->result;
  AnalysisOptions options;
  if (line.rangeThreshold) options.rangeThreshold = *line.rangeThreshold;
  // AnalyseFit can throw std::invalid_argument. Then `fitted` stays empty: the result is still
  // printed, and a requested calibration file is later refused without a second message.
  try {
    outcome.fitted = AnalyseFit(
        fit.state, *fit.outcome,
        {.toleranceText = settings.toleranceText, .maxItersText = settings.maxItersText}, options);
    // The calibration temperature from the command line goes into the analysed calibration, so the
    // calibration file carries it.
    outcome.fitted->analysis.calibration.calibrationTemperature = line.calibrationTemperature;
  } catch (const std::invalid_argument& error) {
    err << "kalvory: the fit cannot be analysed: " << error.what() << '\n';
  }

  // The printed result.
  outcome.resultsNotWritten = PrintResult(
      line, fit, outcome, namedInJson ? std::optional<std::string_view>(table) : std::nullopt, out);
  // An unusable fit writes neither the report nor the calibration file.
  if (!fit.outcome->usable) {
    err << "kalvory: " << table << ": " << kFitFailedMessage << '\n';
    outcome.refusal = std::string(kFitFailedMessage);
    outcome.status = kExitFailure;
    return outcome;
  }

  // The files. A flagged fit's calibration is kept only at the user's word.
  if (outcome.fitted && !line.keepFlagged)
    outcome.flagged = FlaggingWarnings(outcome.fitted->analysis);
  outcome.status = WriteTableFiles(fit, outcome, table, files, now, created, dialogs, err);
  return outcome;
}

}  // namespace kalvory
