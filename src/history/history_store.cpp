// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"

#include "history/content_hash.h"

namespace kalvory {

// Kind Refused, not Failed: the database itself is sound, only newer than this program.
HistoryError NewerSchemaError(std::string_view databaseName, std::int64_t version) {
  return HistoryError(HistoryError::Kind::Refused,
                      std::string(databaseName) + " has schema version " + std::to_string(version) +
                          ", made by a newer Kalvory; this one knows " + "version " +
                          std::to_string(kSchemaVersion) + " and leaves the database as it is");
}

void CheckStoredFile(std::string_view databaseName, EntryId id, std::string_view recordedHash,
                     std::string_view file) {
  // A matching hash returns quietly. Any difference throws, so the caller never receives a changed
  // file.
  if (ContentHash(file) == recordedHash) return;
  throw HistoryError(HistoryError::Kind::Failed,
                     "entry " + std::to_string(id) + " of " + std::string(databaseName) +
                         " has been changed since it was stored (its file's SHA-256 is not the "
                         "one recorded with it); it is not used");
}

// No stored value means the version cell held something other than a whole number.
int CheckedSchemaVersion(std::string_view databaseName, std::optional<std::int64_t> stored) {
  if (!stored) {
    throw HistoryError(HistoryError::Kind::Failed,
                       std::string(databaseName) +
                           " is damaged (its schema version is not a whole number); it is left "
                           "as it is");
  }
  // Newer is checked before too small, so a large version is reported as made by a newer program
  // rather than as damage.
  if (*stored > kSchemaVersion) throw NewerSchemaError(databaseName, *stored);
  // Version 0 is a database without tables: a schema table never holds it.
  if (*stored < 1) {
    throw HistoryError(HistoryError::Kind::Failed,
                       std::string(databaseName) + " is damaged (its schema version is " +
                           std::to_string(*stored) +
                           ", which no Kalvory makes); it is left as it is");
  }
  // By here *stored lies in 1..kSchemaVersion, so the conversion to int keeps its value.
  return static_cast<int>(*stored);
}

}  // namespace kalvory
