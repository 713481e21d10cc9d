// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "base/surface.h"
#include "equation/typeset_state.h"

namespace kalvory {

// Draws the root or glyph that the token names and returns true, or returns
// false and does nothing when the token names none. Keywords: "sqr", "tsqr",
// "esqr" (first-level roots, pen pair SavedX/SavedY), "sqr2", "tsqr2",
// "esqr2" (second level, Saved2X/Saved2Y), "tparl", "tparr", "tbktl",
// "tbktr", "times2", "int", "sum", "inf", "supinf", "subinf", "ssupinf",
// "ssubinf".
//
// Every opening root and every glyph saves the pen, rounded, in its pair and
// draws its lines from the saved position; circles with a relative centre
// start from the pen itself. The pen afterwards is set from the saved
// position. A closing root draws the bar from the last position saved in its
// pair, whatever saved it.
bool DrawGlyph(TypesetState& state, Surface& surface, std::string_view token);

}  // namespace kalvory
