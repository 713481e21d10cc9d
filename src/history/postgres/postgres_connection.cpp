// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/postgres/postgres_connection.h"

#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <vector>

#include "history/masked_uri.h"

namespace kalvory {
namespace {

// The server's codes for a lock that lock_timeout gave up on, and for a
// statement that statement_timeout cancelled.
constexpr std::string_view kLockNotAvailable = "55P03";
constexpr std::string_view kQueryCanceled = "57014";

// "10 s", "0.5 s".
std::string Seconds(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count / 1000) + "." + std::to_string(count % 1000 / 100) + " s";
}

// The first line of a libpq message, which ends with a line end.
std::string FirstLine(const char* message) {
  std::string text = message ? message : "";
  if (const size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

std::string PostgresName(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  if (options == nullptr) {
    // libpq quotes the URI, or the bad part of it, which may be the password.
    const std::string why = WithoutPassword(FirstLine(error), uri);
    PQfreemem(error);
    throw HistoryError(
        HistoryError::Kind::Refused,
        "the PostgreSQL address is not a connection URI that libpq can read (" + why + ")");
  }
  std::string database;
  std::string host;
  std::string port;
  std::string user;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    const std::string_view keyword = option->keyword;
    const std::string value = option->val ? option->val : "";
    if (keyword == "dbname") database = value;
    if (keyword == "host") host = value;
    if (keyword == "port") port = value;
    if (keyword == "user") user = value;
  }
  PQconninfoFree(options);
  std::string name = "the PostgreSQL database";
  if (!database.empty()) name += " " + database;
  name += host.empty() ? " on this computer" : " on " + host;
  if (!port.empty()) name += ":" + port;
  if (!user.empty()) name += " as " + user;
  return name;
}

PostgresResult::PostgresResult(pg_result* result) : result_(result, PQclear) {}

int PostgresResult::Rows() const {
  return PQntuples(result_.get());
}

bool PostgresResult::IsNull(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) == 1;
}

std::string PostgresResult::Text(int row, int column) const {
  return {PQgetvalue(result_.get(), row, column),
          static_cast<size_t>(PQgetlength(result_.get(), row, column))};
}

std::optional<std::string> PostgresResult::OptionalText(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return Text(row, column);
}

std::int64_t PostgresResult::Int64(int row, int column) const {
  const std::string text = Text(row, column);
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::optional<double> PostgresResult::Double(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  const std::string text = Text(row, column);
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

PostgresConnection::PostgresConnection(const std::string& uri, const PostgresTimeouts& timeouts)
    : name_(PostgresName(uri)), timeouts_(timeouts) {
  // Later settings win: the URI's own connect_timeout replaces this one.
  const std::array<const char*, 3> keywords = {"connect_timeout", "dbname", nullptr};
  const std::array<const char*, 3> values = {"10", uri.c_str(), nullptr};
  connection_ = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (PQstatus(connection_) != CONNECTION_OK) {
    const std::string why = WithoutPassword(FirstLine(PQerrorMessage(connection_)), uri);
    PQfinish(connection_);
    connection_ = nullptr;
    throw HistoryError(HistoryError::Kind::Failed, "cannot connect to " + name_ + ": " + why);
  }
  // The server's notices ("relation already exists, skipping") are not the
  // user's business; libpq would print them on standard error.
  PQsetNoticeProcessor(
      connection_, [](void*, const char*) {}, nullptr);
  if (PQsetClientEncoding(connection_, "UTF8") != 0) {
    throw HistoryError(HistoryError::Kind::Failed, name_ + " cannot exchange UTF-8 text: " +
                                                       FirstLine(PQerrorMessage(connection_)));
  }
  // Every double as its shortest exact text, whatever the server's default.
  Execute("SET extra_float_digits = 3");
  // A lock that another session holds, or a statement that does not end,
  // fails the command after a while as SQLite's busy timeout does, rather
  // than keeping it waiting without end.
  Execute("SET lock_timeout = " + std::to_string(timeouts_.lock.count()));
  Execute("SET statement_timeout = " + std::to_string(timeouts_.statement.count()));
}

PostgresConnection::~PostgresConnection() {
  PQfinish(connection_);
}

PostgresResult PostgresConnection::Check(pg_result* result) {
  PostgresResult checked(result);
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return checked;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string why = primary ? primary : FirstLine(PQerrorMessage(connection_));
  const std::string_view code = state ? state : "";
  if (code == kLockNotAvailable) {
    throw PostgresStatementError(
        name_ + ": gave up after " + Seconds(timeouts_.lock) +
            " waiting for a lock on the history that another session holds; nothing was changed",
        std::string(code));
  }
  if (code == kQueryCanceled) {
    throw PostgresStatementError(name_ + ": gave up on a statement that ran for " +
                                     Seconds(timeouts_.statement) + " (" + why +
                                     "); nothing was changed",
                                 std::string(code));
  }
  throw PostgresStatementError(name_ + ": " + why, std::string(code));
}

PostgresResult PostgresConnection::Execute(std::string_view sql) {
  return Check(PQexec(connection_, std::string(sql).c_str()));
}

PostgresResult PostgresConnection::Query(std::string_view sql,
                                         std::span<const PostgresParam> params, bool binaryResult) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const PostgresParam& param : params) {
    values.push_back(param.value ? param.value->data() : nullptr);
    lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
    formats.push_back(param.binary ? 1 : 0);
  }
  return Check(PQexecParams(connection_, std::string(sql).c_str(), static_cast<int>(params.size()),
                            nullptr, values.data(), lengths.data(), formats.data(),
                            binaryResult ? 1 : 0));
}

PostgresTransaction::PostgresTransaction(PostgresConnection& connection) : connection_(connection) {
  connection_.Execute("BEGIN");
}

PostgresTransaction::~PostgresTransaction() {
  if (!open_) return;
  try {
    connection_.Execute("ROLLBACK");
  } catch (const HistoryError&) {
    // A connection that broke has lost its transaction with it.
  }
}

void PostgresTransaction::Commit() {
  connection_.Execute("COMMIT");
  open_ = false;
}

}  // namespace kalvory
