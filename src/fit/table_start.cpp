// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/table_start.h"

#include "base/numbers.h"
#include "data/parser.h"
#include "fit/least_squares_calibration.h"

namespace kalvory {

TableStart TableStartTexts(std::string_view tableText, std::string_view decimalSeparator) {
  FitState state;
  SetUpSigmoidModel(state);
  ParseDataTable(tableText, state);
  // A table with too few parsed points gives the same message as one with no usable start, before
  // SelfStartOf runs.
  if (state.NData < kMinFitPoints) return {.problem = std::string(kNoSignificantDataMessage)};
  const SelfStart start = SelfStartOf(state);
  if (!start.initial) {
    // An empty reason from SelfStartOf falls back to that message, so problem is never empty when
    // texts is absent.
    return {.problem =
                start.problem.empty() ? std::string(kNoSignificantDataMessage) : start.problem};
  }
  std::array<std::string, kSlotsPerTerm> texts;
  for (size_t slot = 0; slot < texts.size(); ++slot) {
    // The initial values are indexed from 1, so slot 0 reads index 1.
    std::string text = SignificantText((*start.initial)[slot + 1], 6);
    if (const size_t point = text.find('.'); point != std::string::npos) {
      // Only the first '.' is replaced, and the separator may be longer than one character.
      text.replace(point, 1, decimalSeparator);
    }
    texts[slot] = std::move(text);
  }
  return {.texts = std::move(texts)};
}

}  // namespace kalvory
