// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialogs.h"

namespace kalvory {

// Two rows whose pH values are equal, numbered from 1 in text order.
struct DuplicateRows {
  size_t first = 0;
  size_t second = 0;
  bool operator==(const DuplicateRows&) const = default;
};

// The first pair (r, s), r < s, in the order "for r, for s > r" whose values
// have the same DecimalText15 form (so 4.0 and 4.00 are equal), or nothing.
// Runs in n log n time, so that a large pasted or loaded table cannot freeze
// the window; the pair found is the one the pairwise loops would find.
std::optional<DuplicateRows> FirstDuplicateRows(const std::vector<double>& values);

// "pH value for row  2 and  5 are equal, please change." (each number after
// one extra blank).
std::string DuplicateRowsMessage(const DuplicateRows& rows);

// Whether a table may hold several points at one pH value (replicates, such as
// three wells of a plate at each buffer). The window's data box and the
// downhill search refuse them; a least-squares fit takes them.
enum class EqualPhValues { Refused, Allowed };

// The strict check of the data table: true when the text may be used for a fit
// or a report.
//
// The text is trimmed of blanks (false when nothing is left) and split into
// lines. Every line except the last is checked; the last line is never checked:
// for a text ending in a line end it is the empty remainder, for a text without
// a final line end it is the last data line. A checked line must normalise to
// exactly two numeric fields; otherwise the result is false, without a message.
// Then the first values of the checked rows must all differ: the first pair of
// equal values is shown through `dialogs` with DuplicateRowsMessage and gives
// false. The first column is compared whatever a "NIST" header would do, and
// header lines, single-column lines and lines of three fields are refused.
// With EqualPhValues::Allowed equal values pass, and nothing is said.
bool CheckDataTable(std::string_view text, Dialogs& dialogs,
                    EqualPhValues equalPh = EqualPhValues::Refused);

}  // namespace kalvory
