// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// Blanks (spaces and tabs) around a cell's text, which spreadsheets and
// loggers pad with, removed.
std::string_view TrimCell(std::string_view cell);

// A cell read as a decimal number: an optional sign, digits with at most one
// decimal separator ("." or, with `decimalComma`, "," and never "."), an
// optional exponent, blanks around it. Infinities, NaN, hexadecimal, digit
// grouping and values beyond the double range are not numbers. The
// conversion is correctly rounded, as --read's.
std::optional<double> ReadLogNumber(std::string_view cell, bool decimalComma);

// A cell's text for a message: in single quotes, control characters written
// as \xHH so that the message stays on one line, cut after `maxChars`
// bytes with "..." so that a huge cell cannot flood the screen.
inline constexpr size_t kQuotedCellChars = 60;
std::string QuoteCell(std::string_view text, size_t maxChars = kQuotedCellChars);

}  // namespace kalvory
