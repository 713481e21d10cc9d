// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kalvory {

// One connection to an SQLite file through SQLite's C API, with every error
// turned into a HistoryError whose message names the file and says why.
class SqliteConnection {
 public:
  // Opens the file, read-write when the file allows it and read-only
  // otherwise; `create` makes a missing file. Waits up to `busyTimeout` for a
  // lock another process holds.
  SqliteConnection(const std::string& path, bool create, std::chrono::milliseconds busyTimeout);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* Handle() const { return db_; }
  // "the history file PATH", as messages name it.
  const std::string& Name() const { return name_; }
  // Whether the file can only be read (its permissions, or a read-only disk).
  bool ReadOnly() const;

  // Runs statements without parameters or results.
  void Execute(std::string_view sql);

  // Throws the HistoryError for SQLite's result code `code`, with SQLite's
  // own message.
  [[noreturn]] void Fail(int code) const;

 private:
  sqlite3* db_ = nullptr;
  std::string name_;
  std::string path_;
};

// A prepared statement; its parameters are numbered from 1 as in the SQL
// (?1, ?2, ...), its columns from 0.
class SqliteStatement {
 public:
  SqliteStatement(SqliteConnection& connection, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& Bind(int index, std::int64_t value);
  // None, or a number that is not finite: NULL.
  SqliteStatement& BindOrNull(int index, const std::optional<std::string>& text);
  SqliteStatement& BindOrNull(int index, std::optional<double> value);
  SqliteStatement& BindBlob(int index, std::string_view bytes);

  // Runs the statement to its next row: true when there is one.
  bool Step();

  bool IsNull(int column) const;
  std::int64_t Int64(int column) const;
  std::optional<double> Double(int column) const;
  std::string Text(int column) const;
  std::optional<std::string> OptionalText(int column) const;
  std::string Blob(int column) const;

 private:
  SqliteConnection& connection_;
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE: the write lock is taken at once (waiting as long as the
// busy timeout), so that two writers never find their transactions in a
// deadlock. Rolled back unless committed.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteConnection& connection);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void Commit();

 private:
  SqliteConnection& connection_;
  bool open_ = true;
};

}  // namespace kalvory
