// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/model_builder.h"

#include <algorithm>
#include <cstddef>

#include "base/numbers.h"
#include "fit/catalog.h"

namespace kalvory {
namespace {

// Letter indexes this from 1, so its 26 letters bound the lettering; any parameter past the 26th
// becomes "z".
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";

// Letter number n of the alphabet (from 1). The window's models never go past
// the letters of twenty parameters; beyond "z" the last letter stands.
char Letter(int32_t n) {
  // Letter(0) gives "a" and Letter(30) gives "z", so the index never leaves kAlphabet.
  if (n < 1) n = 1;
  if (n > static_cast<int32_t>(kAlphabet.size())) n = static_cast<int32_t>(kAlphabet.size());
  return kAlphabet[static_cast<size_t>(n - 1)];
}

}  // namespace

std::string ReletterMarkup(std::string_view markup, int32_t start) {
  std::string text(markup);
  // Offsets run from 3 down to 0. With start 2 the passes turn d into e, c into d, b into c, then
  // a into b. With start 1 each letter maps to itself.
  for (int32_t offset = kSlotsPerTerm - 1; offset >= 0; --offset) {
    const char from = static_cast<char>('a' + offset);
    const char to = Letter(start + offset);
    for (char& c : text) {
      if (c == from) c = to;
    }
  }
  return text;
}

std::vector<int32_t> RebuildModel(FitState& state, std::span<const TermChoice> terms) {
  std::vector<int32_t> slotsUsed;
  state.EquationText = "y = ";
  int32_t start = 1;
  // Terms past kMaxTerms are dropped, so the result has at most kMaxTerms entries.
  for (size_t i = 0; i < terms.size() && i < static_cast<size_t>(kMaxTerms); ++i) {
    const TermChoice& term = terms[i];
    if (i > 0) state.EquationText += " + ";
    const bool known = term.catalogIndex >= 0 && term.catalogIndex < state.CatalogCount;
    const auto entry = static_cast<size_t>(term.catalogIndex);
    const std::string_view markup = known ? std::string_view(state.CatalogMarkup[entry]) : "";
    const int32_t count = known ? CatalogParamCount(state, term.catalogIndex) : 0;
    // Filled from index 1. A one-parameter term followed by a three-parameter term gets starts 1
    // and 2, and start ends at 5.
    state.TermStart[i + 1] = start;
    state.TermName[i + 1] = term.name;
    state.EquationText += ReletterMarkup(markup, start);
    start += count;
    slotsUsed.push_back(count);
  }
  // start is one past the last slot, so 5 gives NParams 4 and no terms give 0.
  state.NParams = start - 1;
  return slotsUsed;
}

void SetUpModel(FitState& state, std::span<const TermChoice> terms) {
  // Registering only into an empty catalogue means later calls do not add its entries again.
  if (state.CatalogCount == 0) {
    for (std::string_view registration : kCatalogRegistrations) AddTerm(state, registration);
  }
  // NTerms must count only the terms RebuildModel writes, hence the same cut.
  terms = terms.first(std::min(terms.size(), static_cast<size_t>(kMaxTerms)));
  state.NTerms = static_cast<int32_t>(terms.size());
  RebuildModel(state, terms);
}

TermChoice SigmoidTerm() {
  return {kSigmoidIndex, std::string(CatalogName(kSigmoidIndex))};
}

bool IsSigmoidModel(std::span<const TermChoice> terms) {
  return terms.size() == 1 && terms.front().catalogIndex == kSigmoidIndex;
}

void SetUpSigmoidModel(FitState& state) {
  const TermChoice sigmoid = SigmoidTerm();
  SetUpModel(state, std::span(&sigmoid, 1));
}

std::array<std::string, kSlotsPerTerm> StartUpInitialValueTexts(std::string_view decimalSeparator) {
  std::array<std::string, kSlotsPerTerm> texts;
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i] = FormatNumber(kStartUpInitialValues[i], kInitialValuePattern, decimalSeparator);
  }
  return texts;
}

}  // namespace kalvory
