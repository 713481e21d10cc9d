// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "data/data_box.h"

namespace kalvory {

// The message of the data box's validation when the strict check refuses the
// text.
inline constexpr std::string_view kInvalidTableMessage = "Entered value is not Valid";

// Texts shorter than this (in characters, a CR LF counting two) are erased
// when the focus leaves the data box.
inline constexpr size_t kMinTypedCharacters = 3;

// The rewrite of a typed table before it is checked: the text is trimmed of
// blanks and split into lines, and every line that is not empty is kept, each
// followed by CR LF. The lines are not trimmed: a line of blanks stays, empty
// lines disappear, and every line end becomes CR LF, so a last line without a
// line end gets one.
std::string NormaliseTypedTable(std::string_view text);

// The validation of the data box when the focus leaves it: accepts and loads
// a changed table that passes the strict check, rewrites it, or rejects it
// and brings back the last accepted table (`lastValidData`). The steps are
// numbered in the code. The fit state changes only when a table is loaded.
// Running it twice in a row changes nothing the second time.
void ValidateDataBox(DataBox& box, std::string& lastValidData, FitState& state, Dialogs& dialogs);

}  // namespace kalvory
