// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory::testing {

// The PostgreSQL server of the tests: ./test.sh starts a throwaway one and
// gives its connection URI in KALVORY_TEST_POSTGRES_URI. None when the
// variable is not set.
std::optional<std::string> PostgresTestServer();

// Whether a test that finds no server fails rather than skips:
// KALVORY_TEST_POSTGRES_REQUIRED is set (./test.sh sets it), so that a run
// that should test PostgreSQL cannot pass without it.
bool PostgresRequired();

inline constexpr std::string_view kNoPostgresServer =
    "no PostgreSQL server for this test: KALVORY_TEST_POSTGRES_URI is not set (./test.sh "
    "starts a server and sets it)";

// A schema of its own on the test server, removed with everything in it when
// the object goes, so that each test has an empty database of its own and
// tests can run at once. Throws std::runtime_error when the server refuses.
class PostgresTestSchema {
 public:
  explicit PostgresTestSchema(std::string serverUri);
  ~PostgresTestSchema();
  PostgresTestSchema(const PostgresTestSchema&) = delete;
  PostgresTestSchema& operator=(const PostgresTestSchema&) = delete;

  // The server's URI with this schema first in the search_path.
  const std::string& Uri() const { return uri_; }
  const std::string& SchemaName() const { return schema_; }

  // Runs statements in the schema as another program would; the server's
  // message, or "" when they succeeded.
  std::string Execute(const std::string& sql) const;

 private:
  std::string serverUri_;
  std::string schema_;
  std::string uri_;
};

}  // namespace kalvory::testing
