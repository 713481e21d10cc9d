#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fit_state.h"

namespace kalvory {

// The facts of the pH sensor's calibration that the window, the command line,
// the report and the benchmarks share: the model, its parameters and the
// settings a fit starts from.

// Every catalogue term has at most four parameters, a to d: a term reads four
// slots of the parameter vector from its start, and the window gives each term
// four parameter boxes.
inline constexpr int kSlotsPerTerm = 4;

// The sigmoid's parameters, in the order of the parameter vector, as their
// boxes, the command line and the report name them.
inline constexpr std::array<std::string_view, kSlotsPerTerm> kParameterCaptions = {
    "I(R,min)", "I(R,max)", "pH0", "dpH"};

// The initial values the window shows at start-up and the command line uses
// when none are given.
inline constexpr std::array<double, kSlotsPerTerm> kStartUpInitialValues = {0.3, 3.0, 7.0, 0.58};

// The fit settings as their fields hold them at start-up: no tolerance, so the
// search runs to its limit, and ten thousand iterations.
inline constexpr std::string_view kDefaultToleranceText = "0";
inline constexpr std::string_view kDefaultMaxItersText = "10000";

// Each unit of the maximum-iterations field allows this many evaluations.
inline constexpr int32_t kEvaluationsPerIteration = 5;

// The field of tries is kept at ten or more; it starts at ten.
inline constexpr double kMinTries = 10.0;
inline constexpr std::string_view kMinTriesText = "10";

// The start-up initial values as the window writes them, in the pattern of
// initial values with the given decimal separator ("0.3", "3.0", "7.0", "0.58").
std::array<std::string, kSlotsPerTerm> StartUpInitialValueTexts(std::string_view decimalSeparator);

// The model the window has after start-up: the catalogue registered (when it
// is not yet) and the pH sensor's sigmoid as the one term.
void SetUpSigmoidModel(FitState& state);

}  // namespace kalvory
