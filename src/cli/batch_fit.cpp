// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_fit.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "cli/batch_status.h"
#include "cli/batch_tables.h"
#include "cli/json_text.h"
#include "cli/ordered_runner.h"
#include "cli/results_written.h"
#include "cli/single_fit.h"
#include "cli/summary_csv.h"

namespace kalvory {
namespace {

namespace fs = std::filesystem;

// What one table of the batch gave: its outcome and what it printed, held
// until the tables before it have been printed.
struct TableRun {
  TableOutcome outcome;
  std::string out;
  std::string err;
};

TableRun RunTable(const CommandLine& line, const BatchTable& table, const ReportDate& now,
                  std::string_view created) {
  TableRun run;
  if (!table.error.empty()) {
    run.outcome = {.status = kExitRefused, .refusal = table.error};
    run.err = table.error + '\n';
    return run;
  }
  TableFiles files;
  if (line.outDir) {
    TableOutputPaths paths = OutputPaths(*line.outDir, table.path);
    files = {std::move(paths.report), std::move(paths.calibration)};
  }
  std::ostringstream out, err;
  run.outcome = RunTableFit(line, table.path, files, true, now, created, out, err);
  run.out = std::move(out).str();
  run.err = std::move(err).str();
  return run;
}

// A table's row of the summary: the fit's numbers and the analysis's, when
// there are any.
SummaryRow SummaryRowOf(const CommandLine& line, const std::string& path,
                        const TableOutcome& outcome) {
  SummaryRow row{.file = path, .points = outcome.points, .refusal = outcome.refusal};
  if (!outcome.result) return row;
  const CalibrationResult& result = *outcome.result;
  row.method = result.method == FitMethod::LeastSquares ? "lm" : "simplex";
  row.heldBack.assign(outcome.heldBack.begin(), outcome.heldBack.end());
  // The guess holds one value per parameter of the model.
  for (const double value : ModelOrder(result.params, line.guess.size())) {
    row.params.emplace_back(value);
  }
  row.sumOfSquares = result.sumOfSquares;
  row.rms = result.rms;
  if (!outcome.fitted) {
    if (!IsUsable(result)) row.warnings.emplace_back(kWarningFitFailed);
    return row;
  }
  const Analysis& analysis = outcome.fitted->analysis;
  if (analysis.standardErrors) {
    row.standardErrors.assign(analysis.standardErrors->begin(), analysis.standardErrors->end());
  }
  row.rSquared = analysis.rSquared;
  if (const auto& range = analysis.calibration.usableRange) {
    row.usableFrom = range->from;
    row.usableTo = range->to;
  }
  for (const AnalysisWarning& warning : analysis.warnings) row.warnings.emplace_back(warning.code);
  return row;
}

// The result lines of a table that gave none of its own.
std::string NotFitted(const CommandLine& line, const std::string& path, const std::string& reason) {
  if (!line.json) return "Not fitted: " + reason + '\n';
  nlohmann::ordered_json json;
  json["file"] = path;
  json["error"] = reason;
  return CompactJson(json) + '\n';
}

// The model's parameters, of which the guess holds one value each.
std::vector<std::string> ParameterNames(const CommandLine& line) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < line.guess.size(); ++k) names.push_back(ParameterLabel(line, k));
  return names;
}

}  // namespace

bool IsBatch(const CommandLine& line) {
  if (line.fitPaths.size() != 1 || line.outDir || line.summary) return true;
  std::error_code error;
  return fs::is_directory(line.fitPaths.front(), error);
}

int RunBatchFit(const CommandLine& line, const ReportDate& now, std::string_view created,
                std::ostream& out, std::ostream& err, const BatchTerminal& terminal) {
  if (line.report || line.calibration) {
    err << "kalvory: --report and --calibration name one table's files; a batch writes each "
           "table's report and calibration file with --out-dir DIR\n";
    return kExitRefused;
  }
  if (line.keep) {
    err << "kalvory: --sensor keeps the calibration of one table; a batch's tables would all be "
           "kept as calibrations of one sensor made at one moment\n";
    return kExitRefused;
  }
  const BatchTableList list = ListBatchTables(line.fitPaths, {line.outDir, line.summary});
  if (!list.refusal.empty()) {
    err << "kalvory: " << list.refusal << '\n';
    return kExitRefused;
  }
  if (line.outDir) {
    std::error_code error;
    fs::create_directories(*line.outDir, error);
    if (error) {
      err << "kalvory: cannot make the output folder " << *line.outDir << ": " << error.message()
          << '\n';
      return kExitFailure;
    }
    // A folder that exists but cannot be written stops the batch before the
    // first fit too: a file is made in it, and removed again at once.
    if (!list.tables.empty()) {
      const std::string probePath = OutputPaths(*line.outDir, list.tables.front().path).calibration;
      AtomicFile probe;
      if (const auto problem = probe.Open(probePath)) {
        err << "kalvory: cannot write to the output folder " << *line.outDir << ": " << *problem
            << '\n';
        return kExitFailure;
      }
    }
  }

  // A summary that cannot be written stops a long batch at its start, not at
  // its end: its temporary file is made, and removed again at once, so that
  // a batch that is interrupted leaves none behind.
  if (line.summary) {
    AtomicFile probe;
    if (const auto error = probe.Open(*line.summary)) {
      err << "kalvory: cannot write the summary " << *line.summary << ": " << *error << '\n';
      return kExitFailure;
    }
  }

  const std::vector<BatchTable>& tables = list.tables;
  std::vector<int> statuses;
  bool heldBack = false;  // a table's calibration file was held back
  std::vector<SummaryRow> rows;
  std::optional<std::string> notWritten;  // why the results stopped reaching `out`
  ProgressBar progress(err, tables.size(), terminal.errIsTerminal, terminal.clock);
  RunInOrder(
      tables.size(), line.jobs.value_or(DefaultJobs()),
      [&](std::size_t i) { return RunTable(line, tables[i], now, created); },
      [&](std::size_t i, ItemOutcome<TableRun>&& item) {
        const std::string& path = tables[i].path;
        if (!item.result) {
          // A fit that threw: the machine ran out of memory, or the program
          // has a fault. The batch says so and goes on with the next table.
          item.result.emplace();
          item.result->err = "kalvory: " + path + ": " + item.error + '\n';
          item.result->outcome.refusal = item.error;
        }
        TableRun& run = *item.result;
        if (!run.outcome.result) {
          run.out += NotFitted(line, path, run.outcome.refusal.value_or(item.error));
        }
        if (!run.err.empty() || terminal.outIsTerminal) progress.Clear();
        err << run.err << std::flush;
        const std::string header =
            line.json ? std::string() : (i == 0 ? "" : "\n") + ("==> " + path + " <==\n");
        if (auto failure = WriteResults(out, header + run.out); failure && !notWritten) {
          notWritten = std::move(failure);
        }
        // A table whose calibration was held back counts apart: a refused
        // table's status comes before it.
        if (run.outcome.heldBack.empty()) {
          statuses.push_back(run.outcome.status);
        } else {
          heldBack = true;
        }
        if (line.summary) rows.push_back(SummaryRowOf(line, path, run.outcome));
        progress.Advance();
      });
  progress.Finish();

  bool batchFailed = false;
  if (line.summary) {
    if (const auto error =
            WriteFileAtomically(*line.summary, SummaryCsv(ParameterNames(line), rows))) {
      err << "kalvory: cannot write the summary " << *line.summary << ": " << *error << '\n';
      batchFailed = true;
    }
  }
  if (notWritten) return ResultsNotWritten(*notWritten, err);
  return BatchExitStatus(statuses, heldBack, batchFailed);
}

}  // namespace kalvory
