// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fit_state.h"

namespace kalvory {

// The parameters of the whole model are lettered "a", "b", ... in order over
// all terms; every catalogue markup names its own parameters a to d. Returns
// the markup with a, b, c, d turned into the letters start, start + 1, ...
// (start counted from 1). Every occurrence is replaced, in words and keywords
// too, case-sensitively, in the order d, c, b, a, so that a letter produced by
// one replacement is never replaced again.
std::string ReletterMarkup(std::string_view markup, int32_t start);

// One model term as its function-choice list holds it.
struct TermChoice {
  int32_t catalogIndex = -1;  // the selected position; -1 when nothing is selected
  std::string name;           // the list's text, the catalogue entry's name
};

// Rebuilds the model description from the chosen terms (FitState's
// TermName, TermStart, NParams and EquationText; "y = " followed by the
// relettered markups joined by " + "). Returns, for each term, how many of its
// four parameter slots the model uses, i.e. the catalogue entry's parameter
// count. A term without a valid catalogue index counts as an entry without
// markup or parameters.
std::vector<int32_t> RebuildModel(FitState& state, std::span<const TermChoice> terms);

// The model of the given terms (at most kMaxTerms): the catalogue registered
// when it is not yet, NTerms set and the model rebuilt (RebuildModel).
void SetUpModel(FitState& state, std::span<const TermChoice> terms);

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

// The pH sensor's sigmoid as a term of the model.
TermChoice SigmoidTerm();

// Whether a model of these terms is the sigmoid alone, whose parameters have
// their own names (kParameterCaptions) and whose guess has a known form.
bool IsSigmoidModel(std::span<const TermChoice> terms);

// The model the window has after start-up: SetUpModel with the sigmoid as the
// one term.
void SetUpSigmoidModel(FitState& state);

// The start-up initial values as the window writes them, in the pattern of
// initial values with the given decimal separator ("0.3", "3.0", "7.0", "0.58").
std::array<std::string, kSlotsPerTerm> StartUpInitialValueTexts(std::string_view decimalSeparator);

}  // namespace kalvory
