// SPDX-License-Identifier: GPL-3.0-or-later
#include "equation/symbol_map.h"

#include <array>

#include "equation/pen.h"

namespace kalvory {
namespace {

struct SymbolEntry {
  std::string_view keyword;
  std::string_view replacement;  // in the Symbol font's encoding
};

// The keywords are all different, so the order of the search does not change
// the result; it follows the groups: signs and brackets, Greek letters alpha
// to theta, relations, iota to omega, capitals.
constexpr std::array kSymbols = {
    SymbolEntry{"deg", "\xB0"},      // degree sign
    SymbolEntry{"times", " \xB4"},   // multiplication sign after a space
    SymbolEntry{"divide", " \xB8"},  // division sign after a space
    SymbolEntry{"therefore", "\\"},  // therefore
    SymbolEntry{"lbkt", "["},
    SymbolEntry{"rbkt", "]"},
    SymbolEntry{"lbkt2", "{"},
    SymbolEntry{"rbkt2", "}"},
    SymbolEntry{"alpha", "a"},
    SymbolEntry{"beta", "b"},
    SymbolEntry{"gamma", "g"},
    SymbolEntry{"delta", "d"},
    SymbolEntry{"epsilon", "e"},
    SymbolEntry{"zeta", "z"},
    SymbolEntry{"eta", "h"},
    SymbolEntry{"theta", "q"},
    SymbolEntry{"noteql", "\xB9"},      // not equal
    SymbolEntry{"lessoreql", "\xA3"},   // less than or equal
    SymbolEntry{"greatoreql", "\xB3"},  // greater than or equal
    SymbolEntry{"semieql", "@"},        // approximately equal (congruent)
    SymbolEntry{"vyeql", "\xBA"},       // identical to
    SymbolEntry{"inf2", "\xA5"},        // infinity
    SymbolEntry{"approx", "\xBB"},      // almost equal
    SymbolEntry{"vbar", "\xBD"},        // vertical bar
    SymbolEntry{"iota", "i"},
    SymbolEntry{"kappa", "k"},
    SymbolEntry{"lambda", "l"},
    SymbolEntry{"mu", "m"},
    SymbolEntry{"nu", "n"},
    SymbolEntry{"xi", "x"},
    SymbolEntry{"omicron", "o"},
    SymbolEntry{"pi", "p"},
    SymbolEntry{"rho", "r"},
    SymbolEntry{"sigma", "s"},
    SymbolEntry{"tau", "t"},
    SymbolEntry{"upsilon", "u"},
    SymbolEntry{"phi", "f"},
    SymbolEntry{"chi", "c"},
    SymbolEntry{"psi", "y"},
    SymbolEntry{"omega", "w"},
    SymbolEntry{"ALPHA", "A"},
    SymbolEntry{"BETA", "B"},
    SymbolEntry{"GAMMA", "G"},
    SymbolEntry{"DELTA", "D"},
    SymbolEntry{"EPSILON", "E"},
    SymbolEntry{"ZETA", "Z"},
    SymbolEntry{"ETA", "H"},
    SymbolEntry{"THETA", "Q"},
    SymbolEntry{"IOTA", "I"},
    SymbolEntry{"KAPPA", "K"},
    SymbolEntry{"LAMBDA", "L"},
    SymbolEntry{"MU", "M"},
    SymbolEntry{"NU", "N"},
    SymbolEntry{"XI", "X"},
    SymbolEntry{"OMICRON", "O"},
    SymbolEntry{"PI", "P"},
    SymbolEntry{"RHO", "R"},
    SymbolEntry{"SIGMA", "S"},
    SymbolEntry{"TAU", "T"},
    SymbolEntry{"UPSILON", "U"},
    SymbolEntry{"PHI", "F"},
    SymbolEntry{"CHI", "C"},
    SymbolEntry{"PSI", "Y"},
    SymbolEntry{"OMEGA", "W"},
};

}  // namespace

std::optional<std::string_view> SymbolReplacement(std::string_view token) {
  for (const SymbolEntry& entry : kSymbols) {
    if (entry.keyword == token) return entry.replacement;
  }
  return std::nullopt;
}

void MapSymbol(TypesetState& state, Surface& surface) {
  std::string& token = state.Tokens.at(static_cast<size_t>(state.TokenIndex));
  surface.SetFontName(kSymbolFont);
  const std::optional<std::string_view> replacement = SymbolReplacement(token);
  if (!replacement) {
    surface.SetFontName(kTextFont);
    return;
  }
  if (token == "deg") MovePenX(surface, -50.0);
  token = *replacement;
}

}  // namespace kalvory
