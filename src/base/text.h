// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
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
// The text between quotation marks (double by default), with each control
// character written as \xHH, so that a message quoting it stays on one line.
std::string Quoted(std::string_view text, char mark = '"');

// At most about `maxBytes` bytes of the text, for a message that quotes a
// value of any length: the text as it is when it is short enough, else its
// start, cut before a UTF-8 character that would not fit, and "...".
std::string Excerpt(std::string_view text, size_t maxBytes = 60);

// The number of characters (Unicode code points) of UTF-8 text: the bytes
// that start a character. A CR LF counts two.
size_t CharacterCount(std::string_view utf8);

}  // namespace kalvory
