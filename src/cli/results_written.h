// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kalvory {

// Results that could not be written (a full disk, a closed pipe) are a
// failure, never a success: the command line writes its results through
// these, which say why a write failed.

// Writes the text to the results' stream and flushes it. Returns why it did
// not all reach the stream ("No space left on device"), taken when the write
// failed; nothing when it did. A stream that failed before stays failed.
std::optional<std::string> WriteResults(std::ostream& out, std::string_view text);

// Says on `err` that the results could not be written, and why; returns
// kExitFailure.
int ResultsNotWritten(const std::string& reason, std::ostream& err);

}  // namespace kalvory
