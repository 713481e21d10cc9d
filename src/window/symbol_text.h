// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kalvory {

// Text printed in the "Symbol" font is written in that font's own 8-bit
// encoding: "a" stands for alpha, 0xB9 for the not-equal sign. The window
// draws with Unicode fonts, so it translates such text before drawing.

// The Unicode character that the Symbol font shows at `code`. Codes the
// encoding leaves empty (controls, 0x7F-0x9F, 0xF0, 0xFF) give U+FFFD; the
// space stays a space.
char32_t SymbolCharacter(unsigned char code);

// Symbol-encoded bytes as UTF-8 text, one character per byte.
std::string SymbolTextToUtf8(std::string_view bytes);

}  // namespace kalvory
