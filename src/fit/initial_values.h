// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/fit_state.h"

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

// The slot, among the initial-value texts, of parameter k (from 1); -1 when
// the parameter has none.
using ParameterSlotFunction = std::function<int(int parameter)>;

// The initial values of parameters 1..nParams, in slots 1..nParams of the
// vector: parameter k reads the text of slot slotOf(k) as a regional number.
// Nothing when a parameter has no slot among the texts or its text is not a
// number.
std::optional<ParamVector> ReadInitialValues(std::span<const std::string> slotTexts, int nParams,
                                             const ParameterSlotFunction& slotOf,
                                             std::string_view decimalSeparator);

}  // namespace kalvory
