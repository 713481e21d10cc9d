// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "history/history_store.h"

namespace kalvory {

// Where a history is kept: a file (SQLite), or a PostgreSQL database named by
// a libpq connection URI.

// Whether the location is a PostgreSQL connection URI: "postgresql://..." or
// "postgres://...". Anything else is a file's path.
bool IsPostgresUri(std::string_view location);

// The default history file: $XDG_DATA_HOME/kalvory/history.sqlite, or
// $HOME/.local/share/kalvory/history.sqlite when XDG_DATA_HOME is not set,
// empty or not an absolute path (the XDG base directory rule). The front end
// passes the environment's values; none when neither gives a folder.
std::optional<std::string> DefaultHistoryPath(std::optional<std::string_view> xdgDataHome,
                                              std::optional<std::string_view> home);

struct HistoryOpenOptions {
  // Make the history (the file, or the tables) when it is not there. A
  // command that only reads leaves a missing history missing.
  bool create = true;
  // Also make the file's folder and the folders above it, readable by the
  // user alone: for the default location, which nobody made by hand.
  bool makeFolder = false;
  // The PostgreSQL module to open for a PostgreSQL URI; none for the
  // program's own, which lies beside the program's file
  // (base/program_module.h). Tests name the module they built.
  std::optional<std::filesystem::path> postgresModule;
};

// The store of the location. A file is opened through SQLite, which the
// program links; a PostgreSQL URI through the PostgreSQL module, which is
// loaded only then (history/postgres/postgres_entry.h). Throws HistoryError,
// also when that module is missing or does not load (Failed, naming it).
std::unique_ptr<HistoryStore> OpenHistoryStore(const std::string& location,
                                               const HistoryOpenOptions& options);

}  // namespace kalvory
