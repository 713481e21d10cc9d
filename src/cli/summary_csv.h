// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// One table's row of a batch's summary. A number that is absent (the table
// was refused, or the analysis has no such value) is an empty cell.
struct SummaryRow {
  std::string file;                                   // the table's path as the batch lists it
  std::optional<int> points;                          // none when the table could not be read
  std::vector<std::optional<double>> params;          // in model order
  std::vector<std::optional<double>> standardErrors;  // of params, in the same order
  std::optional<double> sumOfSquares;
  std::optional<double> rms;
  std::optional<double> rSquared;
  std::optional<double> usableFrom;  // the usable range, in pH
  std::optional<double> usableTo;
  std::vector<std::string> warnings;   // the analysis's warning codes, in its order
  std::optional<std::string> refusal;  // why the table was not fitted; none when it was
  // The flagging warnings that held a fitted table's calibration file back.
  std::vector<std::string> heldBack;
  std::string method;  // "lm" or "simplex"; empty when the table was not fitted
};

// The summary of a batch as CSV (RFC 4180): a header line, then one line per
// row, every line ended by CR LF; a field holding a comma, a double quote, a
// CR or an LF is quoted, its double quotes doubled. The text is UTF-8 as the
// rows' texts are, without a byte-order mark.
//
// Columns: file (a typed cell, base/csv.h), points, one column per parameter under its name (all
// tables of a batch share the model), SE(name) for each standard error, sum_of_squares, rms,
// r_squared, usable_from, usable_to, warnings (the codes joined by ';') and status ("fitted", or
// "refused: " and the reason). Numbers are written in the shortest form that reads back as the same
// double; a number that is not finite is an empty cell, as it is null in the
// JSON output. A row with more parameters or standard errors than names is a
// mistake of the caller: std::invalid_argument.
std::string SummaryCsv(std::span<const std::string> parameterNames,
                       std::span<const SummaryRow> rows);

}  // namespace kalvory
