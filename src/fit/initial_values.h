#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvory {

inline constexpr std::string_view kEmptyInitialValueMessage = "Please fill initial value...";
inline constexpr std::string_view kNonNumericInitialValueMessage =
    "Please enter non-numeric value...";

// The first initial value that stops a fit, in index order.
struct InitialValueProblem {
  size_t index = 0;
  std::string_view message;
  bool emptyTheBox = false;  // a text that is not a number is removed before the message
};

// Checks every initial-value text in index order: an empty one, or one that
// is not a regional number with the given decimal separator, stops the fit.
std::optional<InitialValueProblem> CheckInitialValues(std::span<const std::string> texts,
                                                      std::string_view decimalSeparator);

}  // namespace kalvory
