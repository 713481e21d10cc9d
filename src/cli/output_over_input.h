// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvory {

// An input of a run, which no output of the run may replace: a table, a log,
// the buffers' table, a base calibration, the history.
struct RunInput {
  std::string_view what;  // as a message names it: "the history"
  std::string_view path;
};

// Why `output`, given with `option`, may not be written: it is one of the
// run's inputs or a link to one ("--calibration h.sqlite is the history,
// which it would replace"); nothing when it is none of them.
std::optional<std::string> OutputOverInput(std::string_view option, std::string_view output,
                                           std::span<const RunInput> inputs);

}  // namespace kalvory
