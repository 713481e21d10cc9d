// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <string_view>

#include "equation/draw_token.h"
#include "equation/pen.h"
#include "equation/typesetter.h"

namespace kalvory {
namespace {

// Where a drawing starts, before the first line is chosen.
constexpr double kStartX = 190;
constexpr double kStartY = 390;
// The line that follows a "=".
constexpr double kAfterEqualsY = 370;

// Finds the stacked fraction and the fractions above and below it. Every
// "cmmt" and "@" toggles its section, also inside the other kind; "over",
// "inv" and "inv2" count only outside both.
void PreScan(TypesetState& state, int tokenCount) {
  for (int i = 1; i <= tokenCount; ++i) {
    const std::string_view token = state.Tokens[static_cast<size_t>(i)];
    if (token == "cmmt") state.InComment = !state.InComment;
    if (token == "@") state.Hidden = !state.Hidden;
    if (state.InComment || state.Hidden) continue;
    if (token == "over") state.HasOver = true;
    if (token == "inv" || token == "inv2") {
      if (state.HasOver) {
        state.LowerHasFraction = true;
      } else {
        state.UpperHasFraction = true;
      }
    }
  }
}

// The pen y of the first line: lower when fractions or a stacked fraction
// need room above it.
double FirstLineY(const TypesetState& state) {
  if (!state.HasOver) return state.UpperHasFraction ? 350 : kStartY;
  if (state.LowerHasFraction) return state.UpperHasFraction ? 780 : 800;
  return state.UpperHasFraction ? 500 : 550;
}

// The bar of the stacked fraction, from 450 right of where "=" began to the
// rightmost printed point, raised over a fraction below it.
void DrawStackedFractionBar(const TypesetState& state, Surface& surface) {
  double raise = 0;
  if (state.UpperHasFraction && state.LowerFractionSeen) {
    raise = 300;
  } else if (state.LowerFractionSeen) {
    raise = 250;
  } else if (state.UpperHasFraction) {
    raise = 100;
  }
  const double y = static_cast<double>(surface.PenY()) - raise;
  StrokeLine(surface, static_cast<double>(state.EqualsX) + 450, y, state.MaxX, y);
}

}  // namespace

void DrawEquation(TypesetState& state, Surface& surface) {
  const int tokenCount = std::clamp<int>(state.TokenCount, 0, kTokenCapacity);

  surface.Clear();
  surface.SetPen(kStartX, kStartY);
  state.UpperHasFraction = false;
  state.LowerHasFraction = false;
  PreScan(state, tokenCount);
  state.InComment = false;
  state.Hidden = false;
  surface.SetPenY(FirstLineY(state));

  for (state.TokenIndex = 1; state.TokenIndex <= tokenCount; ++state.TokenIndex) {
    DrawToken(state, surface);
    if (!state.Consumed && !state.Hidden) PrintToken(state, surface);
    if (state.PlusMinusPending) {
      state.PlusMinusPending = false;
      MovePenX(surface, -150);
    }
    // Every "=" outside a comment sets the line after it, printed or hidden.
    if (state.Tokens[static_cast<size_t>(state.TokenIndex)] == "=" && !state.InComment) {
      surface.SetPenY(kAfterEqualsY);
    }
  }

  if (state.HasOver) DrawStackedFractionBar(state, surface);
}

}  // namespace kalvory
