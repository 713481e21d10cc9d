// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/sqlite/sqlite_connection.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "history/history_store.h"

namespace kalvory {
namespace {

[[noreturn]] void Failed(const std::string& message) {
  throw HistoryError(HistoryError::Kind::Failed, message);
}

std::filesystem::path FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder;
}

// Whether this user may make files in the folder of `path`.
bool FolderWritable(const std::string& path) {
  return ::access(FolderOf(path).c_str(), W_OK | X_OK) == 0;
}

// In WAL mode SQLite keeps two working files beside the history, FILE-wal and
// FILE-shm, and makes them when it opens the file, also only to read it. In a
// folder the user cannot write, it can neither make them nor use the file;
// its own message says only "unable to open database file" or "attempt to
// write a readonly database".
[[noreturn]] void FailFolderNotWritable(const std::string& name, const std::string& path) {
  const std::string file = std::filesystem::path(path).filename().string();
  Failed(name + " cannot be used: SQLite keeps its working files (" + file + "-wal, " + file +
         "-shm) beside it, and the folder " + FolderOf(path).string() +
         " cannot be written by this user; nothing was changed");
}

// SQLite says only "unable to open database file" for a folder, a missing
// folder or a file that is not a plain file; these say what is wrong, and a
// named pipe is never opened (it would block).
void CheckPath(const std::string& path, const std::string& name, bool create) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) Failed(name + " is a folder, not a file");
    if (!S_ISREG(status.st_mode)) Failed(name + " is not a regular file");
    return;
  }
  if (errno != ENOENT) Failed(name + " cannot be opened: " + std::strerror(errno));
  if (!create) Failed("there is no history file " + path + ": no calibration has been added to it");
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    Failed(name + " cannot be made: the folder " + folder.string() + " does not exist");
  }
  if (!FolderWritable(path)) {
    Failed(name + " cannot be made: the folder " + FolderOf(path).string() +
           " cannot be written by this user");
  }
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, bool create,
                                   std::chrono::milliseconds busyTimeout)
    : name_("the history file " + path), path_(path) {
  CheckPath(path, name_, create);
  const int flags =
      SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE;
  const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    db_ = nullptr;
    if ((code & 0xFF) == SQLITE_CANTOPEN && !FolderWritable(path)) {
      FailFolderNotWritable(name_, path);
    }
    Failed(name_ + " cannot be opened: " + why);
  }
  sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
}

SqliteConnection::~SqliteConnection() {
  // A file deleted or replaced while it was open: SQLite then closes without
  // a checkpoint and leaves its WAL at the path, where the next database
  // made or moved there would take the WAL's changes for its own. The changes
  // go into the file opened (deleted or moved, it is still this
  // connection's), and the WAL is left empty.
  int moved = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  sqlite3_close(db_);
}

bool SqliteConnection::ReadOnly() const {
  return sqlite3_db_readonly(db_, "main") == 1;
}

void SqliteConnection::Execute(std::string_view sql) {
  const std::string text(sql);
  const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) Fail(code);
}

void SqliteConnection::Fail(int code) const {
  const std::string why = sqlite3_errmsg(db_);
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      Failed(name_ + " is not an SQLite database (" + why + "); it is left as it is");
    case SQLITE_CORRUPT:
      Failed(name_ + " is damaged (" + why + "); it is left as it is");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      Failed(name_ + " stayed locked by another program (" + why + "); nothing was changed");
    case SQLITE_CANTOPEN:
      if (!FolderWritable(path_)) FailFolderNotWritable(name_, path_);
      Failed(name_ + " cannot be opened: " + why);
    case SQLITE_READONLY:
      if (code == SQLITE_READONLY_DIRECTORY) FailFolderNotWritable(name_, path_);
      [[fallthrough]];
    case SQLITE_PERM:
      Failed(name_ + " can only be read (" + why + "); nothing was changed");
    case SQLITE_FULL:
      Failed(name_ + " cannot grow: the disk is full; nothing was changed");
    default:
      Failed(name_ + ": " + why);
  }
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, std::string_view sql)
    : connection_(connection) {
  const int code = sqlite3_prepare_v2(connection.Handle(), sql.data(), static_cast<int>(sql.size()),
                                      &statement_, nullptr);
  if (code != SQLITE_OK) connection.Fail(code);
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  const int code = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code != SQLITE_OK) connection_.Fail(code);
  return *this;
}

SqliteStatement& SqliteStatement::BindOrNull(int index, const std::optional<std::string>& text) {
  if (text) return Bind(index, std::string_view(*text));
  const int code = sqlite3_bind_null(statement_, index);
  if (code != SQLITE_OK) connection_.Fail(code);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  const int code = sqlite3_bind_int64(statement_, index, value);
  if (code != SQLITE_OK) connection_.Fail(code);
  return *this;
}

SqliteStatement& SqliteStatement::BindOrNull(int index, std::optional<double> value) {
  const int code = value && std::isfinite(*value) ? sqlite3_bind_double(statement_, index, *value)
                                                  : sqlite3_bind_null(statement_, index);
  if (code != SQLITE_OK) connection_.Fail(code);
  return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::string_view bytes) {
  const int code =
      sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) connection_.Fail(code);
  return *this;
}

bool SqliteStatement::Step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  connection_.Fail(code);
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::Int64(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::optional<double> SqliteStatement::Double(int column) const {
  if (IsNull(column)) return std::nullopt;
  return sqlite3_column_double(statement_, column);
}

std::string SqliteStatement::Text(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  const int bytes = sqlite3_column_bytes(statement_, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)};
}

std::optional<std::string> SqliteStatement::OptionalText(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Text(column);
}

std::string SqliteStatement::Blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr) return {};
  return {static_cast<const char*>(bytes), static_cast<size_t>(size)};
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
  connection_.Execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (open_) sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
  connection_.Execute("COMMIT");
  open_ = false;
}

}  // namespace kalvory
