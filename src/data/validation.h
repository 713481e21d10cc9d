#pragma once

#include <string>
#include <string_view>

namespace kalvory {

// The message of the data box's validation when the strict check refuses the
// text.
inline constexpr std::string_view kInvalidTableMessage = "Entered value is not Valid";

// The text rules of the data box's validation when the focus leaves it (the
// steps that rewrite the typed text before it is checked):
// - a text of fewer than 3 characters (counted as Unicode characters, a CR LF
//   counts two) becomes the empty string;
// - otherwise the text is trimmed of blanks and split into lines, and every
//   line that is not empty is kept, each followed by CR LF. The lines are not
//   trimmed: a line of blanks stays, empty lines disappear, and every line end
//   becomes CR LF, so a last line without a line end gets one.
std::string NormaliseTypedTable(std::string_view text);

}  // namespace kalvory
