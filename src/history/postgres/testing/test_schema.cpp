// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/postgres/testing/test_schema.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kalvory::testing {
namespace {

// Runs statements on a connection of its own; the message or "".
std::string Run(const std::string& uri, const std::string& sql) {
  // Each call opens and closes a connection of its own, so calls share nothing. A failed connect
  // still returns a PGconn, which holds the message and must be finished like any other.
  PGconn* connection = PQconnectdb(uri.c_str());
  std::string message;
  if (PQstatus(connection) != CONNECTION_OK) {
    message = PQerrorMessage(connection);
  } else {
    // The empty notice processor keeps server notices, such as those from DROP SCHEMA ... CASCADE,
    // out of the test output.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // PQexec runs every statement in the string and reports the last one. A SELECT counts as
    // success as much as a command does.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      message = PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  PQfinish(connection);
  return message;
}

}  // namespace

std::optional<std::string> PostgresTestServer() {
  const char* uri = std::getenv("KALVORY_TEST_POSTGRES_URI");
  // A variable that is set but empty counts as no server.
  if (uri == nullptr || *uri == '\0') return std::nullopt;
  return uri;
}

bool PostgresRequired() {
  const char* required = std::getenv("KALVORY_TEST_POSTGRES_REQUIRED");
  return required != nullptr && *required != '\0';
}

PostgresTestSchema::PostgresTestSchema(std::string serverUri) : serverUri_(std::move(serverUri)) {
  // The pid keeps apart processes that run at once, the counter keeps apart the schemas of one
  // process, and the clock part keeps apart runs that reuse a pid, giving names like
  // kalvory_test_4242_0_123456.
  static std::atomic<int> counter = 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  schema_ = "kalvory_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
            std::to_string(now % 1000000007);
  if (const std::string error = Run(serverUri_, "CREATE SCHEMA " + schema_); !error.empty()) {
    throw std::runtime_error("cannot make the test schema " + schema_ + ": " + error);
  }
  // The options parameter passes -c search_path=SCHEMA to the server (%3D is '='), joined with '&'
  // when the URI already has a query, so unqualified names resolve in this schema.
  uri_ = serverUri_ + (serverUri_.find('?') == std::string::npos ? "?" : "&") +
         "options=-csearch_path%3D" + schema_;
}

PostgresTestSchema::~PostgresTestSchema() {
  // The message is ignored, so a failed drop leaves the schema behind instead of throwing from a
  // destructor.
  Run(serverUri_, "DROP SCHEMA " + schema_ + " CASCADE");
}

std::string PostgresTestSchema::Execute(const std::string& sql) const {
  return Run(uri_, sql);
}

}  // namespace kalvory::testing
