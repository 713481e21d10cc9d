// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/parser.h"

#include <optional>
#include <vector>

#include "base/numbers.h"
#include "data/table_format.h"

namespace kalvory {
namespace {

// The keyword that marks a table whose first column holds the raw values.
constexpr std::string_view kSwapKeyword = "NIST";

void AddPoint(FitState& state, double x, double y) {
  ++state.NData;
  state.XData.push_back(x);
  state.YData.push_back(y);
}

// Single-column data are spaced 0.01 apart in x: the new point count / 100.
double SingleColumnX(const FitState& state) {
  return (state.NData + 1) / 100.0;
}

}  // namespace

std::string ParseDataTable(std::string_view text, FitState& state) {
  const std::vector<std::string_view> lines = SplitLines(text);
  const bool swapColumns = lines.front().find(kSwapKeyword) != std::string_view::npos;

  state.NData = 0;
  state.XData.assign(1, 0.0);
  state.YData.assign(1, 0.0);
  std::string newText;

  for (const std::string_view line : lines) {
    const std::string kept = SeparatorsToSpaces(line);
    if (kept.empty()) continue;
    newText += kept;
    newText += "\r\n";

    // Reducing the runs of the kept text, not normalising the raw line again:
    // a trim now would remove the blank that a leading tab left.
    const std::string normalised = ReduceSpaceRuns(kept);
    const std::vector<std::string_view> fields = SplitFields(normalised);
    if (fields.size() >= 2) {
      const std::optional<double> first = ParseDecimal(fields[0]);
      const std::optional<double> second = ParseDecimal(fields[1]);
      if (!first || !second) continue;
      if (swapColumns) {
        AddPoint(state, *second, *first);
      } else {
        AddPoint(state, *first, *second);
      }
    } else if (fields.size() == 1) {
      if (const std::optional<double> y = ParseDecimal(fields[0])) {
        AddPoint(state, SingleColumnX(state), *y);
      }
    }
  }
  return newText;
}

}  // namespace kalvory
