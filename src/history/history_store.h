// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "history/entry.h"

namespace kalvory {

// Why the history could not do what it was asked; what() is a sentence for
// the user that names the database.
class HistoryError : public std::runtime_error {
 public:
  enum class Kind {
    Refused,  // the request or the database is one this program will not use (a newer
              // schema, a bad sensor name, a calibration file that cannot be read)
    Failed,   // anything else: a database that cannot be opened, read or written
  };
  HistoryError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The version of the database's layout that this program makes and uses. A
// database of an older version is brought up to it; one of a newer version
// was made by a newer program, and is refused without a change.
inline constexpr int kSchemaVersion = 1;

// The refusal of a database of a newer schema version.
HistoryError NewerSchemaError(std::string_view databaseName, std::int64_t version);

// The version a database's schema table holds, read as what it is (a whole
// number of any size, or text that is none): a known version (1 to
// kSchemaVersion) is returned, a newer one refused (NewerSchemaError) and
// anything else refused as damage, each by name and without a change.
int CheckedSchemaVersion(std::string_view databaseName, std::optional<std::int64_t> stored);

// Checks a stored calibration file against the content hash recorded with
// it when it was added; throws HistoryError (Failed) naming the entry when
// they differ, as when the file was changed behind the history's back.
void CheckStoredFile(std::string_view databaseName, EntryId id, std::string_view recordedHash,
                     std::string_view file);

struct AddOutcome {
  enum class Result {
    Added,        // id is the new entry's
    Duplicate,    // the same file is in the history already: id is that entry's
    UnknownBase,  // the base names no entry; nothing was added
  };
  Result result = Result::Added;
  EntryId id = 0;
};

enum class RetireOutcome {
  Retired,
  UnknownEntry,
  AlreadyRetired,  // the first retirement and its reason stay
};

// Where a sensor's calibrations are kept: the port that the history's rules
// use and each database adapter implements. Every change is one transaction,
// so that a reader or a process killed midway sees a change whole or not at
// all; entries are listed in the order of their times, then of their
// numbers. Every method throws HistoryError when the database fails.
class HistoryStore {
 public:
  virtual ~HistoryStore() = default;

  // Adds the entry unless an entry with its content hash is there already.
  virtual AddOutcome Add(const NewEntry& entry) = 0;
  // Every entry, or those of one sensor.
  virtual std::vector<Entry> List(std::optional<std::string_view> sensor) = 0;
  virtual std::optional<Entry> Show(EntryId id) = 0;
  // The entry's calibration file, byte for byte; none for an unknown entry.
  // Throws HistoryError when the file is not the one that was stored
  // (CheckStoredFile).
  virtual std::optional<std::string> Export(EntryId id) = 0;
  // The sensor's latest active entry.
  virtual std::optional<Entry> Latest(std::string_view sensor) = 0;
  virtual RetireOutcome Retire(EntryId id, const Retirement& retirement) = 0;
  // Every sensor with an entry, in the order of their names (bytewise).
  virtual std::vector<SensorSummary> Sensors() = 0;

  // The database as a message names it: "the history file /path/history.sqlite",
  // "the PostgreSQL database lab on db.example" (never a password).
  virtual std::string Name() const = 0;
};

}  // namespace kalvory
