// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string_view>

#include "cli/command_line.h"
#include "cli/progress_bar.h"
#include "report/report.h"

namespace kalvory {

// Whether --fit's command line is a batch: more than one path, a folder, or
// an output that only a batch writes (--out-dir, --summary). One table
// without those is fitted by RunSingleFit, exactly as it always was.
bool IsBatch(const CommandLine& line);

// What the batch knows of the terminal: whether standard error is one (the
// progress bar is drawn there, and only then) and whether standard output is
// the same screen (the bar is then taken away before a result is printed).
struct BatchTerminal {
  bool errIsTerminal = false;
  bool outIsTerminal = false;
  ProgressClock clock;
};

// Fits every table of line.fitPaths (ListBatchTables) with up to line.jobs
// tables at a time (one per core by default), and prints each table's result
// in input order, whatever the order in which the fits end:
// - text: a header line "==> PATH <==" (after an empty line from the second
//   table on), then the table's usual lines, or "Not fitted: REASON";
// - JSON: one object per line, the one-table object with "file" first, or
//   {"file": PATH, "error": REASON}.
// Each table's messages go to `err`, each naming its table, as RunSingleFit
// prints them. A table that cannot be fitted never stops the batch.
//
// With --out-dir, each fitted table's report and calibration file go into
// that folder (made when missing) as NAME-report.txt and NAME.json, byte for
// byte what --report and --calibration write. With --summary, one row per
// table goes into that CSV file (SummaryCsv), written atomically at the end
// once a trial before the first fit has shown that it can be.
//
// Returns BatchExitStatus of the tables' statuses, or kExitRefused when
// the batch is refused up front (--report or --calibration, which name one
// table's files; --sensor, which keeps one table's calibration; two tables of
// one name; an output over a table), and
// kExitFailure when the output folder cannot be made or the summary cannot be
// written (both found before anything is fitted, when they can be).
int RunBatchFit(const CommandLine& line, const ReportDate& now, std::string_view created,
                std::ostream& out, std::ostream& err, const BatchTerminal& terminal);

}  // namespace kalvory
