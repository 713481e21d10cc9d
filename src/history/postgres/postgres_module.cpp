// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the PostgreSQL module. Everything else in the module,
// the core it links included, is hidden (the build's default visibility and
// the version script), so the module's copy of the core never meets the
// program's.
#include "history/postgres/postgres_entry.h"
#include "history/postgres/postgres_store.h"

extern "C" __attribute__((visibility("default"))) void kalvory_postgres_open(
    const std::string& uri, bool create, std::unique_ptr<kalvory::HistoryStore>& store) {
  store = std::make_unique<kalvory::PostgresStore>(uri, create);
}
