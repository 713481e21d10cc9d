// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kalvory {

// The pieces of text between its separators, empty pieces included: "a,,b"
// gives "a", "", "b", and a text without a separator gives itself.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator);

// The text without its leading and trailing spaces (the space character only:
// tabs stay).
std::string_view TrimSpaces(std::string_view text);

// The text without its leading and trailing blanks (spaces and tabs).
std::string_view TrimBlanks(std::string_view text);

// Whether two texts are equal when ASCII letters are compared without regard
// to case ("pH0" and "PH0"); other bytes must be equal.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The number of characters (Unicode code points) of UTF-8 text: the bytes
// that start a character. A CR LF counts two.
size_t CharacterCount(std::string_view utf8);

}  // namespace kalvory
