// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// One table of a batch.
struct BatchTable {
  std::string path;  // as given, or a folder's path joined with the file's name
  // Why the table cannot be fitted, when that is known before it is read (the
  // path does not exist, or is a folder that cannot be listed or holds no
  // table); empty otherwise. The reader of the table reports the rest (no
  // permission, not a regular file, too large).
  std::string error;
};

// The tables of a batch in order, or the reason why the batch must not start.
struct BatchTableList {
  std::vector<BatchTable> tables;
  std::string refusal;  // one sentence naming the paths concerned; empty when the batch can run
};

// Where a batch writes besides standard output.
struct BatchOutputs {
  std::optional<std::string> outDir;   // each table's report and calibration file
  std::optional<std::string> summary;  // the summary CSV
};

// The name of a table's files in the output folder: the table's file name
// without its extension ("p01" for "runs/p01.txt").
std::string OutputBaseName(std::string_view tablePath);
std::string ReportFileName(std::string_view baseName);       // "p01-report.txt"
std::string CalibrationFileName(std::string_view baseName);  // "p01.json"

// Where --out-dir puts a table's report and calibration file.
struct TableOutputPaths {
  std::string report;       // "DIR/p01-report.txt"
  std::string calibration;  // "DIR/p01.json"
};
TableOutputPaths OutputPaths(std::string_view outDir, std::string_view tablePath);

// The tables that --fit's paths stand for, in the order given. A path that is
// not a folder is one table as it is. A folder stands for every file directly
// in it (not in its subfolders) whose name ends in ".txt" or ".dat" in any
// case (".TXT" too, as instruments on other systems write it) and does not
// start with "." (hidden, as the shell's *.txt leaves them out), sorted by
// name byte by byte. A path that does not exist, and a folder that cannot be
// listed or holds no table, is an entry with an error, so that the batch
// reports it and goes on.
//
// The batch is refused up front when the same file is given twice (also
// through another spelling, a link or a folder), when an output would replace
// one of the tables, and with an output folder when two tables have the same
// output name (compared without regard to case, so that nothing is lost on a
// folder that ignores case): "runs/a/p01.txt" and "runs/b/p01.txt", or
// "p01.txt" and "p01.dat" in one folder.
BatchTableList ListBatchTables(std::span<const std::string> fitPaths, const BatchOutputs& outputs);

}  // namespace kalvory
