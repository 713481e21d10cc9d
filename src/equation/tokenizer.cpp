// SPDX-License-Identifier: GPL-3.0-or-later
#include "equation/typesetter.h"

namespace kalvory {

// Only MaxX and the per-equation flags are reset. The saved pens, EqualsX, the fraction starts and
// the sign and script flags carry over to the next equation.
void ParseEquation(TypesetState& state, std::string_view equationText) {
  state.MaxX = 0;
  state.SubState = ScriptState::Idle;
  state.SupState = ScriptState::Idle;
  state.SSubState = ScriptState::Idle;
  state.SSupState = ScriptState::Idle;
  state.HasOver = false;
  state.AfterOver = false;
  state.UpperHasFraction = false;
  state.LowerHasFraction = false;
  state.LowerFractionSeen = false;
  state.Lower2FractionSeen = false;
  state.LowerFractionClosed = false;
  state.Consumed = false;
  state.InComment = false;
  state.Hidden = false;

  // Tokens are stored from slot 1, and each space opens the next slot, so "a  b" gives "a", "" and
  // "b"; no space is ever skipped.
  state.TokenCount = 1;
  for (std::string& token : state.Tokens) token.clear();
  for (const char c : equationText) {
    if (c != ' ') {
      state.Tokens[static_cast<size_t>(state.TokenCount)].push_back(c);
    } else if (state.TokenCount < kTokenCapacity) {
      ++state.TokenCount;
    } else {
      break;  // the store is full: the rest of the markup is dropped
    }
  }
}

}  // namespace kalvory
