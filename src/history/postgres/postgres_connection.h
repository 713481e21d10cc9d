// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "history/history_store.h"

struct pg_conn;
struct pg_result;

namespace kalvory {

// A statement that the server refused; sqlState() is the server's code
// ("23505" for a unique key that is taken).
class PostgresStatementError : public HistoryError {
 public:
  PostgresStatementError(const std::string& message, std::string sqlState)
      : HistoryError(Kind::Failed, message), sqlState_(std::move(sqlState)) {}
  const std::string& sqlState() const { return sqlState_; }

 private:
  std::string sqlState_;
};

// The rows a statement gave; rows and columns from 0, values as the server's
// text (or bytes, for a statement run with binary results).
class PostgresResult {
 public:
  explicit PostgresResult(pg_result* result);
  int Rows() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  std::optional<std::string> OptionalText(int row, int column) const;
  std::int64_t Int64(int row, int column) const;
  std::optional<double> Double(int row, int column) const;

 private:
  std::shared_ptr<pg_result> result_;
};

// A parameter of a statement: text, bytes (sent as binary, for bytea), or
// NULL.
struct PostgresParam {
  std::optional<std::string> value;
  bool binary = false;
};

// How long a connection waits before it gives up with a HistoryError that
// says what it waited for: for a lock another session holds, as SQLite's busy
// timeout does, and for any one statement.
struct PostgresTimeouts {
  std::chrono::milliseconds lock{10'000};
  std::chrono::milliseconds statement{60'000};
};

// One connection to a PostgreSQL server through libpq. Every failure becomes
// a HistoryError that names the database (never with its password).
class PostgresConnection {
 public:
  // Connects to the server of a libpq connection URI (postgresql://...);
  // the URI's own settings are taken as they are, but a connection that
  // cannot be made gives up after 10 s unless the URI says otherwise.
  explicit PostgresConnection(const std::string& uri, const PostgresTimeouts& timeouts = {});
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // "the PostgreSQL database lab on db.example:5432 as ann".
  const std::string& Name() const { return name_; }

  // Statements without parameters (several at once, separated by ";").
  PostgresResult Execute(std::string_view sql);
  // One statement with parameters $1, $2, ...; binaryResult returns every
  // value as its bytes.
  PostgresResult Query(std::string_view sql, std::span<const PostgresParam> params,
                       bool binaryResult = false);

 private:
  PostgresResult Check(pg_result* result);

  pg_conn* connection_ = nullptr;
  std::string name_;
  PostgresTimeouts timeouts_;
};

// BEGIN ... COMMIT; rolled back unless committed.
class PostgresTransaction {
 public:
  explicit PostgresTransaction(PostgresConnection& connection);
  ~PostgresTransaction();
  PostgresTransaction(const PostgresTransaction&) = delete;
  PostgresTransaction& operator=(const PostgresTransaction&) = delete;
  void Commit();

 private:
  PostgresConnection& connection_;
  bool open_ = true;
};

// A connection URI's database, host, port and user as a message names them,
// without the password; throws HistoryError (Refused) for a URI that libpq
// cannot read.
std::string PostgresName(const std::string& uri);

}  // namespace kalvory
