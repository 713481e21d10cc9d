// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "history/history_store.h"

namespace kalvory {

class SqliteConnection;

struct SqliteStoreOptions {
  // Make the file, with the history's tables, when it does not exist. A
  // command that only reads leaves a missing file missing.
  bool create = true;
  // How long a change waits for another process's change to finish.
  std::chrono::milliseconds busyTimeout{10000};
  // Each change reaches the disk before Add or Retire returns (SQLite's
  // synchronous FULL). Only a bulk build that can start again from nothing
  // (a benchmark's database) turns it off.
  bool durable = true;
};

// The history in one SQLite file, in WAL mode so that readers never wait for
// a writer and several processes can add at once. The schema is made by the
// first change and brought up to date when the file is opened; a file that is
// not a history (another program's database, a damaged file, any other file)
// is refused and left as it is. Throws HistoryError.
class SqliteStore final : public HistoryStore {
 public:
  explicit SqliteStore(const std::string& path, const SqliteStoreOptions& options = {});
  ~SqliteStore() override;

  AddOutcome Add(const NewEntry& entry) override;
  std::vector<Entry> List(std::optional<std::string_view> sensor) override;
  std::optional<Entry> Show(EntryId id) override;
  std::optional<std::string> Export(EntryId id) override;
  std::optional<Entry> Latest(std::string_view sensor) override;
  RetireOutcome Retire(EntryId id, const Retirement& retirement) override;
  std::vector<SensorSummary> Sensors() override;
  std::string Name() const override;

 private:
  // Throws when the file can only be read, naming what was not done.
  void CheckWritable(std::string_view change) const;

  std::unique_ptr<SqliteConnection> connection_;
};

}  // namespace kalvory
