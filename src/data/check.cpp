// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/check.h"

#include <map>

#include "base/numbers.h"
#include "base/text.h"
#include "data/table_format.h"

namespace kalvory {

std::optional<DuplicateRows> FirstDuplicateRows(const std::vector<double>& values) {
  // The pair of the nested loops has the smallest r that has an equal value
  // after it; that r is the first occurrence of its value (an earlier one would
  // be a smaller r), and s is the second occurrence of the same value.
  std::map<std::string, DuplicateRows> occurrences;
  std::optional<DuplicateRows> found;
  for (size_t row = 1; row <= values.size(); ++row) {
    const auto [entry, isNew] =
        occurrences.try_emplace(DecimalText15(values[row - 1]), DuplicateRows{row, 0});
    if (isNew || entry->second.second != 0) continue;
    entry->second.second = row;
    if (!found || entry->second.first < found->first) found = entry->second;
  }
  return found;
}

std::string DuplicateRowsMessage(const DuplicateRows& rows) {
  return "pH value for row  " + std::to_string(rows.first) + " and  " +
         std::to_string(rows.second) + " are equal, please change.";
}

bool CheckDataTable(std::string_view text, Dialogs& dialogs, EqualPhValues equalPh) {
  text = TrimSpaces(text);
  if (text.empty()) return false;

  const std::vector<std::string_view> lines = SplitLines(text);
  std::vector<double> firstValues;
  firstValues.reserve(lines.size() - 1);
  for (size_t at = 0; at + 1 < lines.size(); ++at) {
    const std::string normalised = NormaliseLine(lines[at]);
    const std::vector<std::string_view> fields = SplitFields(normalised);
    if (fields.size() != 2) return false;
    const std::optional<double> first = ParseDecimal(fields[0]);
    if (!first || !ParseDecimal(fields[1])) return false;
    firstValues.push_back(*first);
  }

  if (equalPh == EqualPhValues::Allowed) return true;
  if (const std::optional<DuplicateRows> rows = FirstDuplicateRows(firstValues)) {
    dialogs.ShowMessage(DuplicateRowsMessage(*rows));
    return false;
  }
  return true;
}

}  // namespace kalvory
