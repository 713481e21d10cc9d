// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "history/history_store.h"
#include "history/postgres/postgres_connection.h"

namespace kalvory {

// The history in a PostgreSQL database that several workstations share,
// through libpq. The tables live in the connection's current schema (the
// first of its search_path, "public" unless the URI's options or the role
// say otherwise), are made by the first change and brought up to date on
// connecting. `create` false leaves a database without a history as it is.
// Throws HistoryError.
class PostgresStore final : public HistoryStore {
 public:
  explicit PostgresStore(const std::string& uri, bool create = true,
                         const PostgresTimeouts& timeouts = {});
  ~PostgresStore() override;

  AddOutcome Add(const NewEntry& entry) override;
  std::vector<Entry> List(std::optional<std::string_view> sensor) override;
  std::optional<Entry> Show(EntryId id) override;
  std::optional<std::string> Export(EntryId id) override;
  std::optional<Entry> Latest(std::string_view sensor) override;
  RetireOutcome Retire(EntryId id, const Retirement& retirement) override;
  std::vector<SensorSummary> Sensors() override;
  std::string Name() const override;

 private:
  AddOutcome AddOnce(const NewEntry& entry);

  std::unique_ptr<PostgresConnection> connection_;
};

}  // namespace kalvory
