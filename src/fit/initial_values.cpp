// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/initial_values.h"

#include "base/numbers.h"

namespace kalvory {

// The empty test comes first, so an empty text never asks for emptying. The first problem returns
// at once, so later texts go unchecked; an empty span gives nothing.
std::optional<InitialValueProblem> CheckInitialValues(std::span<const std::string> texts,
                                                      std::string_view decimalSeparator) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) return InitialValueProblem{i, kEmptyInitialValueMessage, false};
    if (!IsRegionalNumber(texts[i], decimalSeparator)) {
      return InitialValueProblem{i, kNonNumericInitialValueMessage, true};
    }
  }
  return std::nullopt;
}

std::optional<ParamVector> ReadInitialValues(std::span<const std::string> slotTexts, int nParams,
                                             const ParameterSlotFunction& slotOf,
                                             std::string_view decimalSeparator) {
  // Value-initialized, so slot 0 stays 0 and nParams 0 gives all zeros.
  ParamVector values{};
  // The kMaxParams bound keeps a larger nParams from writing past the vector.
  for (int k = 1; k <= nParams && k <= kMaxParams; ++k) {
    const int slot = slotOf(k);
    // -1, or a slot past the last text, means no value for this parameter.
    if (slot < 0 || static_cast<size_t>(slot) >= slotTexts.size()) return std::nullopt;
    const std::optional<double> value =
        ParseRegionalNumber(slotTexts[static_cast<size_t>(slot)], decimalSeparator);
    if (!value) return std::nullopt;
    values[static_cast<size_t>(k)] = *value;
  }
  return values;
}

}  // namespace kalvory
