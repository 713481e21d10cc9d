// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/sqlite/sqlite_schema.h"

#include <array>
#include <string_view>

#include "history/history_store.h"
#include "history/sqlite/sqlite_connection.h"

namespace kalvory {
namespace {

// Step k takes the schema from version k to k + 1. Times are UTC text of one
// fixed form, "2024-03-05T13:07:00Z", so that they sort as times and read as
// times in any SQLite tool. An entry is retired by a row of its own, so that
// no row is ever changed; the triggers refuse every change and removal, also
// from other programs.
constexpr std::array<std::string_view, kSchemaVersion> kSteps = {R"sql(
CREATE TABLE kalvory_schema (version INTEGER NOT NULL);
INSERT INTO kalvory_schema (version) VALUES (0);
CREATE TABLE calibrations (
  id INTEGER PRIMARY KEY,
  sensor TEXT NOT NULL,
  created TEXT NOT NULL,
  operator TEXT,
  note TEXT,
  kind TEXT NOT NULL CHECK (kind IN ('full', 'temperature', 'recalibration')),
  base INTEGER REFERENCES calibrations (id) CHECK (base IS NULL OR kind = 'recalibration'),
  i_r_min REAL,
  i_r_max REAL,
  ph0 REAL,
  dph REAL,
  se_i_r_min REAL,
  se_i_r_max REAL,
  se_ph0 REAL,
  se_dph REAL,
  content_hash TEXT NOT NULL UNIQUE,
  file BLOB NOT NULL
);
CREATE INDEX calibrations_by_sensor ON calibrations (sensor, created, id);
CREATE TABLE retirements (
  calibration INTEGER PRIMARY KEY REFERENCES calibrations (id),
  retired TEXT NOT NULL,
  reason TEXT NOT NULL
);
CREATE TRIGGER calibrations_no_update BEFORE UPDATE ON calibrations
BEGIN SELECT RAISE(ABORT, 'the calibration history is append-only: calibrations are never changed'); END;
CREATE TRIGGER calibrations_no_delete BEFORE DELETE ON calibrations
BEGIN SELECT RAISE(ABORT, 'the calibration history is append-only: calibrations are never removed'); END;
CREATE TRIGGER retirements_no_update BEFORE UPDATE ON retirements
BEGIN SELECT RAISE(ABORT, 'the calibration history is append-only: retirements are never changed'); END;
CREATE TRIGGER retirements_no_delete BEFORE DELETE ON retirements
BEGIN SELECT RAISE(ABORT, 'the calibration history is append-only: retirements are never removed'); END;
)sql"};

// The version of the file's schema: 0 for a file without tables. Reading the
// file's table list is the first read, so a file that is not a database or
// is damaged fails here, before anything is written.
int SchemaVersion(SqliteConnection& connection) {
  // Anything another program made (a table, a view, a trigger, an index)
  // makes the file that program's; SQLite's own objects do not count.
  SqliteStatement tables(connection,
                         "SELECT count(*), count(CASE WHEN type = 'table' AND name = "
                         "'kalvory_schema' THEN 1 END) FROM sqlite_schema "
                         "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  tables.Step();
  if (tables.Int64(1) == 0) {
    if (tables.Int64(0) > 0) {
      throw HistoryError(HistoryError::Kind::Failed,
                         connection.Name() +
                             " is a database of another program (it has tables or views, but "
                             "no calibration history); it is left as it is");
    }
    return 0;
  }
  SqliteStatement version(connection,
                          "SELECT version, typeof(version) = 'integer' FROM kalvory_schema");
  if (!version.Step()) {
    throw HistoryError(HistoryError::Kind::Failed,
                       connection.Name() +
                           " is damaged (its schema version is missing); it is "
                           "left as it is");
  }
  // Any other program may have written the version: it is read as a 64-bit
  // whole number, never cut to fit, and never used as an index unchecked.
  return CheckedSchemaVersion(
      connection.Name(), version.Int64(1) != 0 ? std::optional(version.Int64(0)) : std::nullopt);
}

}  // namespace

void BringSchemaUpToDate(SqliteConnection& connection, bool create) {
  int version = SchemaVersion(connection);
  if (version > kSchemaVersion) throw NewerSchemaError(connection.Name(), version);
  if (version == kSchemaVersion) return;
  if (version == 0 && !create) {
    throw HistoryError(HistoryError::Kind::Failed,
                       connection.Name() + " holds no calibration history yet");
  }
  if (connection.ReadOnly()) {
    throw HistoryError(HistoryError::Kind::Failed,
                       connection.Name() + " has schema version " + std::to_string(version) +
                           " and can only be read, so it cannot be brought up to version " +
                           std::to_string(kSchemaVersion));
  }
  // WAL lets readers go on while one process writes; the mode is kept in the
  // file. It cannot change inside a transaction, so it is set first.
  if (version == 0) connection.Execute("PRAGMA journal_mode = WAL");
  SqliteTransaction transaction(connection);
  // Another process may have done it while this one waited for the lock.
  version = SchemaVersion(connection);
  if (version > kSchemaVersion) throw NewerSchemaError(connection.Name(), version);
  for (; version < kSchemaVersion; ++version) {
    connection.Execute(kSteps[static_cast<size_t>(version)]);
    SqliteStatement record(connection, "UPDATE kalvory_schema SET version = ?1");
    record.Bind(1, static_cast<std::int64_t>(version + 1)).Step();
  }
  transaction.Commit();
}

}  // namespace kalvory
