// SPDX-License-Identifier: GPL-3.0-or-later
#include "certificate/lab_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvory {
namespace {

// A null logo counts as absent, and the escaped line end in the address is kept as it was read.
TEST(LabProfile, ReadsRequiredAndOptionalMembers) {
  const LabProfileRead read = ParseLabProfile(
      R"({"name": "Lab", "address": "Road 1\nTown", "accreditation": "no. 1", "logo": null,
          "statement": "Signed."})");
  ASSERT_TRUE(read.profile) << read.error;
  EXPECT_EQ(read.profile->address, "Road 1\nTown");
  EXPECT_FALSE(read.profile->logo);
  EXPECT_EQ(read.profile->statement, "Signed.");
}

// Each case checks only for a phrase within the error, because Refused adds a prefix. An empty
// name and a numeric name share one message.
TEST(LabProfile, RefusesByTheMemberAtFault) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "is not JSON"},
      {"[]", "is not a JSON object"},
      {R"({"address": "a", "accreditation": "b"})", "has no \"name\""},
      {R"({"name": "", "address": "a", "accreditation": "b"})", "\"name\" that is not a text"},
      {R"({"name": 3, "address": "a", "accreditation": "b"})", "\"name\" that is not a text"},
      {R"({"name": "n", "address": "a", "accreditation": "b", "logo": 1})",
       "\"logo\" that is not a text"},
      {R"({"name": "n", "adress": "a", "accreditation": "b"})", "member \"adress\""},
      {std::string(kMaxLabProfileBytes + 1, ' '), "larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    const LabProfileRead read = ParseLabProfile(c.text);
    EXPECT_FALSE(read.profile) << c.text;
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  }
}

TEST(LabProfile, DefaultPathFollowsTheXdgRules) {
  const std::optional<std::string> none;
  EXPECT_EQ(DefaultLabProfilePath("/c", "/h"), "/c/kalvory/lab.json");
  // An empty XDG_CONFIG_HOME and a relative one both fall back to HOME, and with neither set there
  // is no path.
  EXPECT_EQ(DefaultLabProfilePath("", "/h"), "/h/.config/kalvory/lab.json");
  EXPECT_EQ(DefaultLabProfilePath("relative", "/h"), "/h/.config/kalvory/lab.json");
  EXPECT_EQ(DefaultLabProfilePath(none, none), none);
}

}  // namespace
}  // namespace kalvory
