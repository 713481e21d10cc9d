// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kalvory::testing {

// Names the cases of a parameterised test after their `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// Prints a case by its name, so that test listings read "p01" rather than the
// bytes of the case. A test brings it next to its cases with
// `using testing::PrintTo;`, where argument-dependent lookup finds it.
template <typename Case>
requires requires(const Case& c, std::ostream& os) {
  os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace kalvory::testing
