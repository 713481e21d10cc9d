// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "base/surface.h"
#include "equation/typeset_state.h"

namespace kalvory {

// Starts a new equation: resets the per-equation part of the state and splits
// the markup into tokens at every space character (only U+0020; every other
// character belongs to its token). The number of tokens is the number of
// spaces plus one, up to kTokenCapacity.
void ParseEquation(TypesetState& state, std::string_view equationText);

// Draws the tokens of the last ParseEquation on the surface: clears it, picks
// the first line from the fractions and the stacked fraction the markup holds,
// walks the tokens with DrawToken and prints every token that is not a
// command, then draws the bar of a stacked fraction. It sets the font name
// per token (kTextFont, kSymbolFont for symbol characters) and the size only
// to 8 (scripts) and 10 (after a script); it sets neither when it starts, so
// text is drawn at the size the surface starts with until the first script
// of the run has ended, and at 8 points after an equation that ended on a
// script, until the next script ends.
// Drawing rewrites symbol keywords in the token store, so every drawing needs
// its own ParseEquation.
void DrawEquation(TypesetState& state, Surface& surface);

}  // namespace kalvory
