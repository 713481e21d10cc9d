#pragma once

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

}  // namespace kalvory
