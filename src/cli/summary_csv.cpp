// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/summary_csv.h"

#include <cmath>
#include <stdexcept>

#include "base/csv.h"
#include "base/numbers.h"

namespace kalvory {
namespace {

// An absent value and a value that is not finite (NaN or either infinity) both give an empty cell;
// any other double is written in its shortest round-trip form, so -1.0 becomes "-1" and -0.0 keeps
// its sign.
std::string Number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return {};
  return ShortestText(*value);  // reads back as exactly this double
}

// The separator goes only between texts: {"a", "b"} with ";" gives "a;b", one text gives itself,
// and an empty vector gives an empty string.
std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (k > 0) joined += separator;
    joined += texts[k];
  }
  return joined;
}

// The table's path is the one cell a person typed.
void AppendRecord(std::string& csv, const std::vector<std::string>& fields, bool pathFirst) {
  // Only the first cell can be typed, and only when pathFirst is set; the header passes false, so
  // names such as "I(R,min)" are only quoted for their comma and never treated as a typed cell.
  std::vector<CsvCell> cells;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    cells.push_back({fields[k], pathFirst && k == 0});
  }
  AppendCsvRecord(cells, csv);
}

void AppendNumbers(std::vector<std::string>& fields,
                   const std::vector<std::optional<double>>& values, std::size_t columns) {
  // More values than columns throws; fewer are padded with empty cells, so a refused row with no
  // params still fills all p columns and keeps the later columns aligned.
  if (values.size() > columns) {
    throw std::invalid_argument("a summary row has " + std::to_string(values.size()) +
                                " parameters for " + std::to_string(columns) + " columns");
  }
  for (std::size_t k = 0; k < columns; ++k) {
    fields.push_back(k < values.size() ? Number(values[k]) : std::string());
  }
}

}  // namespace

std::string SummaryCsv(std::span<const std::string> parameterNames,
                       std::span<const SummaryRow> rows) {
  // Every row is laid out against this one count; with 4 names a record has 2 + 4 + 4 + 5 + 3 = 18
  // fields.
  const std::size_t p = parameterNames.size();
  std::vector<std::string> header = {"file", "points"};
  header.insert(header.end(), parameterNames.begin(), parameterNames.end());
  for (const std::string& name : parameterNames) header.push_back("SE(" + name + ")");
  header.insert(header.end(), {"sum_of_squares", "rms", "r_squared", "usable_from", "usable_to",
                               "warnings", "status", "method"});

  std::string csv;
  AppendRecord(csv, header, false);
  for (const SummaryRow& row : rows) {
    std::vector<std::string> fields = {row.file,
                                       row.points ? std::to_string(*row.points) : std::string()};
    AppendNumbers(fields, row.params, p);
    AppendNumbers(fields, row.standardErrors, p);
    // This order must match the five header names pushed after the standard errors.
    for (const auto value :
         {row.sumOfSquares, row.rms, row.rSquared, row.usableFrom, row.usableTo}) {
      fields.push_back(Number(value));
    }
    fields.push_back(Joined(row.warnings, ";"));
    // A refusal outranks held-back warnings, which outrank a plain "fitted", so a row that has
    // both a refusal and heldBack shows only the refusal.
    if (row.refusal) {
      fields.push_back("refused: " + *row.refusal);
    } else if (!row.heldBack.empty()) {
      fields.push_back("held back: " + Joined(row.heldBack, ";"));
    } else {
      fields.push_back("fitted");
    }
    // Pushed even when empty, so a refused row still ends with a trailing empty method field.
    fields.push_back(row.method);
    AppendRecord(csv, fields, true);
  }
  return csv;
}

}  // namespace kalvory
