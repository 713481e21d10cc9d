#include "fit/initial_values.h"

#include "base/numbers.h"

namespace kalvory {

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

}  // namespace kalvory
