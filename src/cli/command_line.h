// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "cli/convert_options.h"
#include "cli/recalibrate_options.h"
#include "cli/temperature_options.h"
#include "fit/calibration.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "history/iso_time.h"

namespace kalvory {

// Fit: the sensor's history that keeps the calibration of the table
// (--sensor), and what it records beside it.
struct HistoryKeeping {
  std::string sensor;                       // --sensor: a name CheckSensorName accepts
  std::optional<std::string> operatorName;  // --operator
  std::optional<std::string> note;          // --note
  std::optional<UtcTime> at;                // --at: when it was made; none for the fit's moment
  std::optional<std::string> history;       // --history: a file or a PostgreSQL URI
};

// What the program was asked to do. The parse checks every value it can
// check without touching a file: numbers are numbers in range, file and
// folder names are not options, the model's terms are catalogue entries and
// the initial values match its parameters.
struct CommandLine {
  enum class Mode {
    Window,       // open the window, with `file` loaded when one is given
    Fit,          // --fit: calibrate the tables of `fitPaths` without a window
    Read,         // --read: turn raw values into pH with the calibration file `calibrationToRead`
    Convert,      // --convert: read a logger's file as pH (`convert`)
    Recalibrate,  // --recalibrate: bring a calibration back with buffers (`recalibrate`)
    FitTemperature,  // --fit-temperature: calibrate over several temperatures (`fitTemperature`)
    Help,            // --help or -h: print UsageText()
    Version,         // --version
  };
  Mode mode = Mode::Window;

  // Window: the table to open; empty for none. Fit: the first of `fitPaths`,
  // the table that a one-table fit reads.
  std::string file;

  // Fit: every file and folder to fit, in the order given (--fit's value and
  // every other argument that is not an option). A folder stands for its
  // *.txt and *.dat tables; it is not looked into here.
  std::vector<std::string> fitPaths;

  // Fit: the model, as the window's function-choice lists would hold it: one
  // catalogue entry per term, summed in this order (--model TERM[+TERM...]).
  // By default the pH sensor's sigmoid.
  std::vector<TermChoice> modelTerms = {SigmoidTerm()};

  // Fit: the initial values as texts, one per parameter of the model, read
  // like the initial-value boxes with "." as the decimal separator. Each is
  // checked to be such a number. By default the texts that the window's boxes
  // hold after start-up, as many as a one-term model uses.
  std::vector<std::string> guess = [] {
    const auto texts = StartUpInitialValueTexts(".");
    return std::vector<std::string>(texts.begin(), texts.end());
  }();

  // Fit: the fit settings as the hidden fields would hold them; the fit reads
  // each as a leading number. On the command line the whole text must be a
  // number: a tolerance of at least 0, a whole number of iterations from 0 to
  // kMaxIterationsOption.
  std::string tolerance{kDefaultToleranceText};
  std::string maxIters{kDefaultMaxItersText};

  // Fit: the downhill search (--method simplex) or least squares (--method
  // lm), which takes neither --tolerance nor --max-iters. Without --method,
  // least squares for the sigmoid unless --guess, --tolerance or --max-iters
  // ask for the search; the search for any other model. Least squares of the
  // sigmoid without --guess starts from its self-start.
  FitMethod method = FitMethod::Simplex;
  bool selfStart = false;

  // Fit: write the calibration file and keep the history entry of a fit that
  // the analysis flags (FlaggingWarnings), which are held back otherwise.
  bool keepFlagged = false;

  // Fit: the largest 95 % uncertainty, in pH, of a reading inside the usable
  // range; a finite number above 0. None: the analysis's own default.
  std::optional<double> rangeThreshold;

  // Fit: also write the calibration report (--report) or the calibration file
  // (--calibration) of the table here.
  std::optional<std::string> report;
  std::optional<std::string> calibration;

  // Fit: write each table's report and calibration file into this folder
  // (--out-dir), and one summary row per table into this CSV file
  // (--summary).
  std::optional<std::string> outDir;
  std::optional<std::string> summary;

  // Fit: how many tables are fitted at a time, 1 to kMaxJobs. None: one per
  // processor core.
  std::optional<int> jobs;

  // Fit: keep the table's calibration in a sensor's history. --operator,
  // --note and --history need --sensor; a batch with it is refused where the
  // batch is recognised (IsBatch), as a folder is one only on the disk.
  std::optional<HistoryKeeping> keep;

  // Read: the calibration file written by --calibration.
  std::string calibrationToRead;

  // Read: the raw values given as arguments, in order; a negative number is a
  // value, not an option. Empty: the values come from standard input.
  std::vector<double> rawValues;

  // Read, with a calibration over temperatures: every raw value read at
  // --temperature T, or with --with-temperature pairs "RAW T" read from
  // standard input. --temperature-u: the temperature's standard uncertainty
  // (°C, at least 0), whose share enters each U95.
  std::optional<double> readTemperature;
  bool withTemperature = false;
  std::optional<double> temperatureU;
  // Read, with a calibration that records its calibration temperature: how
  // far (°C, at least 0) a temperature may lie from it before the reading is
  // flagged; none for kDefaultMaxTemperatureDifference. --temperature and
  // --with-temperature are taken by such a calibration too.
  std::optional<double> maxTemperatureDifference;

  // Fit: --calibration-temperature, the temperature (°C) the table was
  // measured at, kept in the calibration file.
  std::optional<double> calibrationTemperature;

  // Convert: everything --convert was given (cli/convert_options.h).
  ConvertRequest convert;

  // Recalibrate: everything --recalibrate was given (cli/recalibrate_options.h).
  RecalibrateRequest recalibrate;

  // FitTemperature: everything --fit-temperature was given
  // (cli/temperature_options.h).
  FitTemperatureRequest fitTemperature;

  // Fit and Read: print JSON (one object per table or per raw value, one a
  // line) instead of text.
  bool json = false;
};

// The largest --max-iters: five evaluations per iteration must stay within
// the evaluation limit that the fit can count to without clamping.
inline constexpr int kMaxIterationsOption = 429496727;

// The largest --jobs. Each job is a thread with a fit of its own; more than
// this is a typing mistake rather than a machine.
inline constexpr int kMaxJobs = 1024;

// The command line, or a one-line reason why it cannot be used.
struct CommandLineParse {
  std::optional<CommandLine> commandLine;
  std::string error;
};

// Reads the arguments after the program name. An --at without an offset is
// local time, turned into UTC by `localToUtc` (without one, it is refused);
// an --at more than a day after `now`, the clock's moment, is refused.
CommandLineParse ParseCommandLine(std::span<const std::string_view> args,
                                  const LocalToUtc& localToUtc = {},
                                  std::optional<UtcTime> now = std::nullopt);

// The text of --help, with the list of the model catalogue's terms.
std::string UsageText();

}  // namespace kalvory
