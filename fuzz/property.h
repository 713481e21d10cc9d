// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets assert. A property that does not hold aborts, so that
// libFuzzer keeps the input as a finding, as it keeps one that crashes.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kalvory::fuzz {

inline void Require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "Property violated: %.*s\n", static_cast<int>(property.size()),
               property.data());
  std::abort();
}

}  // namespace kalvory::fuzz
