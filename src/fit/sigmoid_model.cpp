/*
 * Writes the start-up initial values as texts, and gives a fit state the sigmoid as its single
 * term, registering the catalogue first only while the state has none.
 */
#include "fit/sigmoid_model.h"

#include <span>

#include "base/numbers.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"

namespace kalvory {

std::array<std::string, kSlotsPerTerm> StartUpInitialValueTexts(std::string_view decimalSeparator) {
  std::array<std::string, kSlotsPerTerm> texts;
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i] = FormatNumber(kStartUpInitialValues[i], kInitialValuePattern, decimalSeparator);
  }
  return texts;
}

void SetUpSigmoidModel(FitState& state) {
  if (state.CatalogCount == 0) {
    for (std::string_view registration : kCatalogRegistrations) AddTerm(state, registration);
  }
  // RebuildModel gets a one-element span over this local choice, with NTerms already set to match.
  const TermChoice sigmoid{kSigmoidIndex, std::string(CatalogName(kSigmoidIndex))};
  state.NTerms = 1;
  RebuildModel(state, std::span(&sigmoid, 1));
}

}  // namespace kalvory
