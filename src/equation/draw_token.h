// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/surface.h"
#include "equation/typeset_state.h"

namespace kalvory {

// Handles Tokens[TokenIndex] before it is printed: hidden sections, comments,
// line and tab moves, the end and start of scripts, spacing, fractions and
// the stacked fraction, "=", roots and glyphs, back-spacing, "+/-" (which
// becomes "\xB1", the plus-minus sign of Windows-1252) and, last, MapSymbol.
// Sets Consumed when the token is a command. Keywords are whole tokens,
// matched exactly and case-sensitively. Nothing is checked for balance: a
// closing keyword works from whatever the state holds.
void DrawToken(TypesetState& state, Surface& surface);

// Prints Tokens[TokenIndex] as " " followed by the token, with the spacing
// rules around signs, symbol characters (told by the font kSymbolFont) and
// scripts, then sets the font back to kTextFont and updates MaxX.
void PrintToken(TypesetState& state, Surface& surface);

}  // namespace kalvory
