// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output_over_input.h"

#include "base/same_file.h"

namespace kalvory {

std::optional<std::string> OutputOverInput(std::string_view option, std::string_view output,
                                           std::span<const RunInput> inputs) {
  // Inputs are compared in the order given, so an output that matches several is reported as the
  // first; an empty span of inputs always yields nothing.
  for (const RunInput& input : inputs) {
    if (SameFile(std::string(output), std::string(input.path))) {
      return std::string(option) + " " + std::string(output) + " is " + std::string(input.what) +
             ", which it would replace";
    }
  }
  return std::nullopt;
}

}  // namespace kalvory
