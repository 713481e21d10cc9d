// SPDX-License-Identifier: GPL-3.0-or-later
// The history's stored data as another program could leave it: an SQLite
// history in memory whose schema version and rows (every column of any of
// SQLite's types, the triggers and CHECK constraints bypassed) the input
// writes, then read through the store as every command reads it.
// Properties:
// - the store opens, reads and exports, or throws HistoryError: no crash, no
//   other exception, whatever the version (negative, beyond 32 bits) or the
//   rows hold;
// - a file that is given out has the content hash recorded with it;
// - entries are listed in the order of their times, then numbers; the latest
//   is active; the drift of any sensor's entries is computed without fault.

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/property.h"
#include "history/content_hash.h"
#include "history/drift.h"
#include "history/sqlite/sqlite_store.h"

namespace kalvory {
namespace {

using fuzz::Require;

// A shared-cache database in memory, kept alive by the raw connection while
// the store opens it by the same name.
constexpr const char* kDatabase = "file:kalvory-history-fuzz?mode=memory&cache=shared";

void Execute(sqlite3* db, const char* sql) {
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Binds a value of a type the input chooses.
void BindAny(FuzzedDataProvider& input, sqlite3_stmt* statement, int index) {
  switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      sqlite3_bind_null(statement, index);
      break;
    case 1:
      sqlite3_bind_int64(statement, index, input.ConsumeIntegral<std::int64_t>());
      break;
    case 2:
      sqlite3_bind_double(statement, index, input.ConsumeFloatingPoint<double>());
      break;
    case 3: {
      const std::string text = input.ConsumeRandomLengthString(64);
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
      break;
    }
    case 4: {
      const std::string bytes = input.ConsumeRandomLengthString(64);
      sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT);
      break;
    }
    default:
      // A well-formed value of the column's kind, so that rows get through.
      sqlite3_bind_text(statement, index, "2024-03-05T13:07:00Z", -1, SQLITE_STATIC);
      break;
  }
}

void Run(sqlite3* db, FuzzedDataProvider& input, const char* sql, int columns) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;
  for (int k = 1; k <= columns; ++k) BindAny(input, statement, k);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
}

void Fill(sqlite3* db, FuzzedDataProvider& input) {
  Execute(db,
          "PRAGMA ignore_check_constraints = ON; DROP TRIGGER calibrations_no_update; "
          "DROP TRIGGER calibrations_no_delete; DROP TRIGGER retirements_no_update; "
          "DROP TRIGGER retirements_no_delete");
  if (input.ConsumeBool()) Run(db, input, "UPDATE kalvory_schema SET version = ?1", 1);
  const int rows = input.ConsumeIntegralInRange<int>(0, 6);
  for (int row = 0; row < rows; ++row) {
    Run(db, input,
        "INSERT OR IGNORE INTO calibrations (id, sensor, created, operator, note, kind, base, "
        "i_r_min, i_r_max, ph0, dph, se_i_r_min, se_i_r_max, se_ph0, se_dph, content_hash, file) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
        17);
    if (input.ConsumeBool()) {
      Run(db, input,
          "INSERT OR IGNORE INTO retirements (calibration, retired, reason) "
          "VALUES (?1, ?2, ?3)",
          3);
    }
  }
}

void Check(HistoryStore& store, FuzzedDataProvider& input) {
  const std::vector<Entry> entries = store.List(std::nullopt);
  for (size_t k = 1; k < entries.size(); ++k) {
    const Entry& a = entries[k - 1];
    const Entry& b = entries[k];
    Require(a.created < b.created || (a.created == b.created && a.id < b.id),
            "entries are listed by time, then number");
  }
  for (const Entry& entry : entries) {
    try {
      if (const std::optional<std::string> file = store.Export(entry.id)) {
        Require(ContentHash(*file) == entry.contentHash, "a file given out has its hash");
      }
    } catch (const HistoryError&) {
    }
    const std::optional<Entry> latest = store.Latest(entry.sensor);
    Require(!latest || latest->Active(), "the latest is active");
    const std::vector<Entry> own = store.List(entry.sensor);
    AnalyseDrift(own,
                 {.now = UtcTime(std::chrono::seconds(input.ConsumeIntegral<std::int32_t>()))});
  }
  store.Show(input.ConsumeIntegral<std::int64_t>());
  store.Sensors();
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sqlite3_config(SQLITE_CONFIG_URI, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalvory;
  FuzzedDataProvider input(data, size);
  sqlite3* raw = nullptr;
  sqlite3_open_v2(kDatabase, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                  nullptr);
  try {
    SqliteStore made(kDatabase, {.create = true, .durable = false});
  } catch (const HistoryError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fuzz::Require(false, "an empty history in memory can be made");
  }
  Fill(raw, input);
  try {
    // Made already: "create" only lets a name without a file through.
    SqliteStore store(kDatabase, {.create = true, .durable = false});
    Check(store, input);
  } catch (const HistoryError&) {
    // Refused or damaged, by name: what the commands say.
  }
  sqlite3_close(raw);
  return 0;
}
