// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/masked_uri.h"

#include <gtest/gtest.h>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

struct MaskCase {
  std::string name;
  std::string location;
  std::string masked;
};

class MaskedUriTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskedUriTest, ShowsEverythingButThePassword) {
  EXPECT_EQ(MaskedUri(GetParam().location), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, MaskedUriTest,
    ::testing::Values(
        MaskCase{"user_and_password", "postgresql://ann:s3cret@db.lab/kalvory",
                 "postgresql://ann:****@db.lab/kalvory"},
        MaskCase{"password_with_a_colon_and_a_question_mark",
                 "postgres://ann:s3:c?ret@db.lab:5433/kalvory",
                 "postgres://ann:****@db.lab:5433/kalvory"},
        // libpq refuses these; their messages quote them.
        MaskCase{"missing_bracket", "postgresql://ann:s3cret@[::1/kalvory",
                 "postgresql://ann:****@[::1/kalvory"},
        MaskCase{"bad_escape_in_the_password", "postgresql://ann:s3%zzcret@db.lab/k",
                 "postgresql://ann:****@db.lab/k"},
        MaskCase{"password_parameters",
                 "postgresql://db.lab/k?password=s3cret&sslmode=require&password=x",
                 "postgresql://db.lab/k?password=****&sslmode=require&password=****"},
        MaskCase{"user_alone", "postgresql://ann@db.lab/k", "postgresql://ann@db.lab/k"},
        MaskCase{"empty_password", "postgresql://ann:@db.lab/k", "postgresql://ann:@db.lab/k"},
        MaskCase{"at_sign_after_the_path", "postgresql://db.lab/k@x:y",
                 "postgresql://db.lab/k@x:y"},
        MaskCase{"a_file", "/home/ann/a:b@c/history.sqlite", "/home/ann/a:b@c/history.sqlite"}),
    testing::CaseName());

TEST(UriWithoutPassword, LeavesThePasswordToPgpass) {
  EXPECT_EQ(UriWithoutPassword("postgresql://ann:s3cret@db.lab/k?sslmode=require"),
            "postgresql://ann@db.lab/k?sslmode=require");
  EXPECT_EQ(UriWithoutPassword("postgresql://db.lab/k?password=s3cret&sslmode=require"),
            "postgresql://db.lab/k?sslmode=require");
  EXPECT_EQ(UriWithoutPassword("postgresql://db.lab/k?sslmode=require&password=s3cret"),
            "postgresql://db.lab/k?sslmode=require");
  EXPECT_EQ(UriWithoutPassword("postgresql://db.lab/k?password=s3cret"), "postgresql://db.lab/k");
  EXPECT_EQ(UriWithoutPassword("postgresql://a:b@[::1/k"), "postgresql://a@[::1/k");
  EXPECT_EQ(UriWithoutPassword("/home/ann/history.sqlite"), "/home/ann/history.sqlite");
}

TEST(WithoutPassword, MasksTheQuotedLocationAndThePasswordAlone) {
  const std::string uri = "postgresql://ann:s3%zzcret@[::1/kalvory";
  EXPECT_EQ(WithoutPassword("bad URI: \"" + uri + "\"", uri),
            "bad URI: \"postgresql://ann:****@[::1/kalvory\"");
  EXPECT_EQ(WithoutPassword("invalid percent-encoded token: \"s3%zzcret\"", uri),
            "invalid percent-encoded token: \"****\"");
  EXPECT_EQ(WithoutPassword("host not found", "postgresql://db.lab/k"), "host not found");
}

}  // namespace
}  // namespace kalvory
