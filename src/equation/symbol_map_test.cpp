// SPDX-License-Identifier: GPL-3.0-or-later
#include "equation/symbol_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "base/testing/case_name.h"
#include "base/testing/recording_surface.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::RecordingSurface;

struct MapCase {
  const char* name;
  const char* token;
  const char* printed;  // the token after mapping
  bool symbol;          // left in the Symbol font
};

class MapSymbolTest : public ::testing::TestWithParam<MapCase> {};

// Each keyword case checks the token, the font and the pen together after a single call.
TEST_P(MapSymbolTest, ReplacesSymbolKeywordsOnly) {
  const MapCase& c = GetParam();
  auto state = std::make_unique<TypesetState>();
  RecordingSurface surface(4335, 2415);
  // The font starts as the opposite of the expected one, so each case proves that MapSymbol set it
  // rather than left it.
  surface.SetFontName(c.symbol ? kTextFont : kSymbolFont);
  // Only "deg" moves the pen, from 400 to 350; y never changes.
  surface.SetPen(400, 390);
  // Using a slot other than the first shows that MapSymbol reads and rewrites Tokens[TokenIndex].
  state->Tokens[3] = c.token;
  state->TokenIndex = 3;

  MapSymbol(*state, surface);

  EXPECT_EQ(state->Tokens[3], c.printed);
  EXPECT_EQ(surface.FontName(), c.symbol ? kSymbolFont : kTextFont);
  EXPECT_EQ(surface.PenX(), std::string(c.token) == "deg" ? 350.0F : 400.0F);
  EXPECT_EQ(surface.PenY(), 390.0F);
}

// The two replacements with a leading space keep it, since the space is part of the table's text.
// The text cases cover a different case, a longer word, a drawn command ("inf" goes to DrawGlyph,
// not the table), the plus-minus byte, which is no keyword, and the empty token. All of them leave
// the token as it is and end in kTextFont.
INSTANTIATE_TEST_SUITE_P(
    Keywords, MapSymbolTest,
    ::testing::Values(
        MapCase{"degree_moves_the_pen_back", "deg", "\xB0", true},
        MapCase{"times_keeps_its_own_space", "times", " \xB4", true},
        MapCase{"divide_keeps_its_own_space", "divide", " \xB8", true},
        MapCase{"therefore", "therefore", "\\", true}, MapCase{"left_bracket", "lbkt", "[", true},
        MapCase{"right_bracket", "rbkt", "]", true}, MapCase{"left_brace", "lbkt2", "{", true},
        MapCase{"right_brace", "rbkt2", "}", true}, MapCase{"not_equal", "noteql", "\xB9", true},
        MapCase{"less_or_equal", "lessoreql", "\xA3", true},
        MapCase{"greater_or_equal", "greatoreql", "\xB3", true},
        MapCase{"congruent_is_an_at_sign", "semieql", "@", true},
        MapCase{"identical", "vyeql", "\xBA", true},
        MapCase{"infinity_character", "inf2", "\xA5", true},
        MapCase{"approximately", "approx", "\xBB", true},
        MapCase{"vertical_bar", "vbar", "\xBD", true}, MapCase{"alpha", "alpha", "a", true},
        MapCase{"capital_alpha", "ALPHA", "A", true},
        MapCase{"mixed_case_is_text", "Alpha", "Alpha", false},
        MapCase{"longer_word_is_text", "alphas", "alphas", false},
        MapCase{"command_is_left_alone", "sup", "sup", false},
        MapCase{"drawn_infinity_is_a_command", "inf", "inf", false},
        MapCase{"plus_minus_sign_is_text", "\xB1", "\xB1", false},
        MapCase{"empty_token", "", "", false}),
    testing::CaseName());

// Every Greek letter maps to its Latin counterpart of the Symbol font, and
// the capital keyword to the capital letter.
TEST(SymbolReplacement, GreekAlphabet) {
  struct Letter {
    const char* name;
    char latin;
  };
  constexpr std::array<Letter, 24> kGreek = {{
      {"alpha", 'a'},  {"beta", 'b'}, {"gamma", 'g'}, {"delta", 'd'}, {"epsilon", 'e'},
      {"zeta", 'z'},   {"eta", 'h'},  {"theta", 'q'}, {"iota", 'i'},  {"kappa", 'k'},
      {"lambda", 'l'}, {"mu", 'm'},   {"nu", 'n'},    {"xi", 'x'},    {"omicron", 'o'},
      {"pi", 'p'},     {"rho", 'r'},  {"sigma", 's'}, {"tau", 't'},   {"upsilon", 'u'},
      {"phi", 'f'},    {"chi", 'c'},  {"psi", 'y'},   {"omega", 'w'},
  }};
  // For each letter the lower-case keyword gives the Latin letter and the all-capital keyword
  // gives the capital Latin letter: "theta" gives "q" and "THETA" gives "Q".
  for (const Letter& letter : kGreek) {
    std::string capital = letter.name;
    for (char& ch : capital) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string latin(1, letter.latin);
    const std::string latinCapital(1, static_cast<char>(std::toupper(letter.latin)));
    EXPECT_EQ(SymbolReplacement(letter.name), latin) << letter.name;
    EXPECT_EQ(SymbolReplacement(capital), latinCapital) << capital;
    // Lowering the second character turns the keyword into mixed case, such as "MU" into "Mu",
    // which must not match. Every name has at least two characters.
    capital[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(capital[1])));
    EXPECT_EQ(SymbolReplacement(capital), std::nullopt) << capital;
  }
}

}  // namespace
}  // namespace kalvory
