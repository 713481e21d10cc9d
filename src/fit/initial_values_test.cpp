// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/initial_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvory {
namespace {

TEST(CheckInitialValues, ReportsTheFirstOffendingBoxInIndexOrder) {
  struct Case {
    std::vector<std::string> texts;
    std::optional<size_t> index;
    std::string_view message;
    bool emptyTheBox;
  };
  // "abc" at index 1 stops before the empty text at index 2. "3,0" fails with the '.' separator.
  // The last row accepts spaces, signs, an exponent and a leading point.
  const Case cases[] = {
      {{"0.3", "3.0", "7.0", "0.58"}, std::nullopt, {}, false},
      {{"0.3", "3.0", "", "0.58"}, 2, kEmptyInitialValueMessage, false},
      {{"0.3", "abc", "", "0.58"}, 1, kNonNumericInitialValueMessage, true},
      {{"0.3", "3,0", "7.0", "0.58"}, 1, kNonNumericInitialValueMessage, true},
      {{" 0.3 ", "-3", "7e0", "+.58"}, std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    const auto problem = CheckInitialValues(c.texts, ".");
    // c.texts[1] labels a failing case; every case has at least two texts.
    ASSERT_EQ(problem.has_value(), c.index.has_value()) << c.texts[1];
    if (!problem) continue;
    EXPECT_EQ(problem->index, *c.index);
    EXPECT_EQ(problem->message, c.message);
    EXPECT_EQ(problem->emptyTheBox, c.emptyTheBox);
  }
  const std::vector<std::string> regional = {"0,3", "3,0", "7,0", "0,58"};
  // The ',' separator accepts the comma texts that '.' refused above.
  EXPECT_FALSE(CheckInitialValues(regional, ",").has_value());
}

}  // namespace
}  // namespace kalvory
