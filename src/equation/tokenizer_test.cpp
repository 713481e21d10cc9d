// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "equation/typesetter.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// Slots 1 to TokenCount, the part of the store that ParseEquation filled.
std::vector<std::string> TokensOf(const TypesetState& state) {
  std::vector<std::string> tokens;
  for (int i = 1; i <= state.TokenCount; ++i) tokens.push_back(state.Tokens[i]);
  return tokens;
}

struct SplitCase {
  const char* name;
  const char* markup;
  std::vector<std::string> tokens;
};

class ParseEquationSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParseEquationSplit, SplitsAtEverySpace) {
  const SplitCase& c = GetParam();
  auto state = std::make_unique<TypesetState>();
  ParseEquation(*state, c.markup);
  EXPECT_EQ(TokensOf(*state), c.tokens);
}

// Only the space byte splits. Tabs, line breaks and 8-bit bytes stay inside tokens, and a keyword
// inside a longer token is not split. Spaces at either end or in a row give empty tokens, and even
// an empty text gives one token.
INSTANTIATE_TEST_SUITE_P(
    Markup, ParseEquationSplit,
    ::testing::Values(
        SplitCase{"empty_text_is_one_empty_token", "", {""}},
        SplitCase{"two_spaces_leave_an_empty_token", "a  b", {"a", "", "b"}},
        SplitCase{"leading_space", " a", {"", "a"}},
        SplitCase{"trailing_space", "y = ", {"y", "=", ""}},
        SplitCase{"extra_spaces_after_sinv",
                  "y = sinv   1 inv a + b*x einv",
                  {"y", "=", "sinv", "", "", "1", "inv", "a", "+", "b*x", "einv"}},
        SplitCase{"long_token_stays_whole", "1+Exp((X-pH0)/dpH)", {"1+Exp((X-pH0)/dpH)"}},
        SplitCase{"keyword_inside_a_token_is_not_split", "xsup2 Sup", {"xsup2", "Sup"}},
        SplitCase{"only_the_space_separates", "a\tb\r\nc d", {"a\tb\r\nc", "d"}},
        SplitCase{"eight_bit_bytes_are_kept", "\xB1 \xE9t\xE9", {"\xB1", "\xE9t\xE9"}}),
    testing::CaseName());

// Every field is given a non-default value after a first parse, then the text is parsed again.
// MaxX and the per-equation flags return to their start values, while the saved pens, EqualsX, the
// fraction starts and the sign, shift and script flags keep what they held.
TEST(ParseEquation, ResetsTheEquationAndKeepsWhatCarriesOver) {
  auto state = std::make_unique<TypesetState>();
  ParseEquation(*state, "a b c d e f");
  state->MaxX = 812;
  state->SubState = state->SupState = state->SSubState = state->SSupState = ScriptState::Script;
  state->Consumed = state->Hidden = state->InComment = true;
  state->HasOver = state->AfterOver = state->UpperHasFraction = state->LowerHasFraction = true;
  state->LowerFractionSeen = state->Lower2FractionSeen = state->LowerFractionClosed = true;
  state->EqualsX = 290;
  state->FracStartX = 541;
  state->Frac2StartX = 763;
  state->SavedX = 377;
  state->SavedY = 1500;
  state->Saved2X = 912;
  state->Saved2Y = 358;
  state->PlusMinusPending = state->PrevWasSign = state->SymbolShift = true;
  state->LastWasScript = true;
  state->TokenIndex = 6;

  ParseEquation(*state, "x y");

  EXPECT_EQ(state->TokenCount, 2);
  EXPECT_EQ(TokensOf(*state), (std::vector<std::string>{"x", "y"}));
  // The slots the first parse filled beyond the new count are cleared, not merely ignored.
  for (int i = 3; i <= kTokenCapacity; ++i) ASSERT_EQ(state->Tokens[i], "") << i;
  EXPECT_EQ(state->MaxX, 0);
  for (ScriptState s : {state->SubState, state->SupState, state->SSubState, state->SSupState}) {
    EXPECT_EQ(s, ScriptState::Idle);
  }
  for (bool flag :
       {state->Consumed, state->Hidden, state->InComment, state->HasOver, state->AfterOver,
        state->UpperHasFraction, state->LowerHasFraction, state->LowerFractionSeen,
        state->Lower2FractionSeen, state->LowerFractionClosed}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(state->EqualsX, 290);
  EXPECT_EQ(state->FracStartX, 541);
  EXPECT_EQ(state->Frac2StartX, 763);
  EXPECT_EQ(state->SavedX, 377);
  EXPECT_EQ(state->SavedY, 1500);
  EXPECT_EQ(state->Saved2X, 912);
  EXPECT_EQ(state->Saved2Y, 358);
  EXPECT_TRUE(state->PlusMinusPending);
  EXPECT_TRUE(state->PrevWasSign);
  EXPECT_TRUE(state->SymbolShift);
  EXPECT_TRUE(state->LastWasScript);
}

// Tokens beyond the store's capacity are dropped: the last slot holds the
// kTokenCapacity-th token whole and nothing after it.
TEST(ParseEquation, DropsTokensBeyondTheCapacity) {
  auto state = std::make_unique<TypesetState>();
  std::string markup;
  // Each token is followed by a space. The space after the (kTokenCapacity - 1)-th token raises
  // the count to kTokenCapacity, the next token fills that last slot, and the space after it ends
  // the loop.
  for (int i = 1; i <= kTokenCapacity + 200; ++i) markup += "t" + std::to_string(i) + " ";
  ParseEquation(*state, markup);
  EXPECT_EQ(state->TokenCount, kTokenCapacity);
  EXPECT_EQ(state->Tokens[1], "t1");
  EXPECT_EQ(state->Tokens[kTokenCapacity], "t" + std::to_string(kTokenCapacity));

  // Exactly kTokenCapacity - 1 spaces still fit, the last token included.
  ParseEquation(*state, std::string(kTokenCapacity - 1, ' ') + "last");
  // Starting from 1, the kTokenCapacity - 1 spaces raise the count exactly to the capacity. No
  // space meets the full store, so "last" lands in slot kTokenCapacity.
  EXPECT_EQ(state->TokenCount, kTokenCapacity);
  EXPECT_EQ(state->Tokens[kTokenCapacity], "last");
}

}  // namespace
}  // namespace kalvory
