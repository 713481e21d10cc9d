// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "logs/conversion_summary.h"
#include "logs/convert_log.h"
#include "logs/log_chart.h"
#include "logs/log_settings.h"

namespace kalvory {

// One run of the Convert Log window's conversion, handed to a worker thread:
// what to convert, what the thread reports while it runs (read by the window's
// timer) and what it found. The window keeps the job it waits for; a job it no
// longer waits for is cancelled and its result dropped.
struct LogConversionJob {
  // What to convert.
  std::string logPath;
  LogSettings settings;
  RowReader reader;
  // Save CSV: the file the CSV replaces, atomically, and the summary of the
  // conversion the window shows, which the saved one must repeat (else the log
  // changed in between and the file is not written). None: Convert, which
  // writes nothing and gathers the chart.
  std::optional<std::string> outPath;
  std::optional<ConversionSummary> shown;

  // Set by the window, read by the worker after each piece of the log.
  std::atomic<bool> cancel{false};
  // Set by the worker, read by the window.
  std::atomic<std::uint64_t> bytesRead{0};
  std::atomic<std::uint64_t> rowsRead{0};
  std::uint64_t logSize = 0;  // set before the worker starts, 0 when unknown

  // The result, read once the worker ended.
  LogConversion conversion;
  LogChartData chart;
  // Save CSV: the log gave another conversion than the one shown.
  bool logChanged = false;
};

// Runs the job on the calling thread: opens the log, converts it with
// ConvertLog (into the chart, and for Save CSV into the output file, kept only
// when the conversion ended whole and repeats the one shown).
void RunLogConversionJob(LogConversionJob& job);

}  // namespace kalvory
