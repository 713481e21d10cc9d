// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "base/surface.h"
#include "equation/typeset_state.h"

namespace kalvory {

// The text that stands for a symbol keyword in the Symbol font's own 8-bit
// encoding ("a" shows alpha, "\xB9" shows the not-equal sign), or no value
// when the token is no symbol keyword. Matching is exact and case-sensitive.
std::optional<std::string_view> SymbolReplacement(std::string_view token);

// Maps Tokens[TokenIndex]: a symbol keyword is replaced by its character and
// the surface's font is left at kSymbolFont for printing it ("deg" also moves
// the pen 50 left); any other token is left as it is and the font is set back
// to kTextFont. The print rules tell a symbol character by that font name.
void MapSymbol(TypesetState& state, Surface& surface);

}  // namespace kalvory
