// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/catalog.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "fit/model_builder.h"
#include "fit/term_dispatch.h"

namespace kalvory {

std::string AddTerm(FitState& state, std::string_view registration) {
  // Splitting happens at every comma; fields beyond the third are ignored, and blanks stay in
  // their fields.
  const std::vector<std::string_view> fields = SplitAt(registration, ",");
  if (fields.size() < 3) {
    throw std::invalid_argument("a catalogue entry needs name, count and markup");
  }
  // This check comes after the field check, so a malformed entry throws std::invalid_argument even
  // when the catalogue is full.
  if (state.CatalogCount >= kCatalogCapacity) {
    throw std::length_error("the model catalogue is full");
  }
  const double count = RoundHalfEven(LeadingNumber(fields[1]));
  // A count above kMaxParams or below zero is stored as 0; " 1" reads as 1 and "2.5" rounds to 2.
  state.CatalogParamCount[state.CatalogCount] =
      count > kMaxParams || count < 0 ? 0 : static_cast<int32_t>(count);
  state.CatalogMarkup[state.CatalogCount] = std::string(fields[2]);
  ++state.CatalogCount;
  return std::string(fields[0]);
}

std::string_view CatalogName(int index) {
  // at() throws std::out_of_range for an index outside 0..23.
  const std::string_view registration = kCatalogRegistrations.at(static_cast<size_t>(index));
  // When there is no comma, find returns npos and the whole string is the name.
  return registration.substr(0, registration.find(','));
}

TermKind FindTerm(std::string_view name) {
  // A linear search in registration order; a catalogue index equals its TermKind value.
  for (int index = 0; index < kTermKindCount; ++index) {
    if (CatalogName(index) == name) return static_cast<TermKind>(index);
  }
  return TermKind::Missing;
}

Model ResolveModel(const FitState& state) {
  Model model;
  // A negative NTerms gives an empty model, which evaluates to 0.
  model.nTerms = std::clamp(state.NTerms, 0, kMaxTerms);
  for (int i = 1; i <= model.nTerms; ++i) {
    ModelTerm& term = model.terms[static_cast<size_t>(i)];
    term.kind = FindTerm(state.TermName[static_cast<size_t>(i)]);
    term.start = state.TermStart[static_cast<size_t>(i)];
    // Every term may read all its slots from its start.
    if (term.start < 1 || term.start + kSlotsPerTerm - 1 > kMaxParams) {
      term.kind = TermKind::Missing;
    }
  }
  return model;
}

double EvalFunction(const Model& model, std::span<const double> p, double x, Dialogs& dialogs) {
  double sum = 0.0;
  for (int i = 1; i <= model.nTerms; ++i) {
    const ModelTerm& term = model.terms[static_cast<size_t>(i)];
    // Terms are checked in order, so a term that fails before an unknown one returns 1.0 without a
    // message.
    if (term.kind == TermKind::Missing) {
      dialogs.ShowMessage(kMissingFunctionMessage);
      return kMissingFunctionValue;
    }
    double value = 0.0;
    // The term's slot 0 is p[start]. A false return discards the terms already summed.
    if (!terms::ValueOf(term.kind, p.data() + term.start, x, value)) return kFailedEvaluation;
    sum += value;
  }
  return sum;
}

}  // namespace kalvory
