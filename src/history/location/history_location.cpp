// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/location/history_location.h"

#include <filesystem>
#include <system_error>

#include "base/program_module.h"
#include "history/postgres/postgres_entry.h"
#include "history/sqlite/sqlite_store.h"

namespace kalvory {
namespace {

// An unset or empty value is not absolute, and neither is a relative one such as "data"; in each
// case the caller falls back to the next source.
bool IsAbsolute(std::optional<std::string_view> path) {
  return path && path->starts_with('/');
}

// Makes the folder and those above it that are missing, with permission for
// the user alone, as the XDG rule asks of the folders it names.
void MakeFolder(const std::filesystem::path& folder) {
  // The error code keeps is_directory from throwing, so a failed check reads as "not a folder" and
  // the climb goes on.
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return;
  // Parents are made first, top down, so that each create_directory finds its parent in place; the
  // recursion ends at an existing folder or at an empty parent_path.
  MakeFolder(folder.parent_path());
  // The error from this call is the only one turned into a HistoryError, for instance when a file
  // stands where the folder should be.
  std::filesystem::create_directory(folder, error);
  if (error) {
    throw HistoryError(HistoryError::Kind::Failed,
                       "the folder " + folder.string() + " cannot be made: " + error.message());
  }
  // owner_all with the default replace option sets the mode to exactly 0700, whatever the umask
  // gave.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
}

std::unique_ptr<HistoryStore> OpenPostgresStore(const std::string& uri,
                                                const HistoryOpenOptions& options) {
  // A module named in the options is used in place of the program's own, so a caller can point at
  // a built module or at a missing one.
  const LoadedModule module = options.postgresModule
                                  ? LoadModule(*options.postgresModule, kPostgresEntryName)
                                  : LoadProgramModule(KALVORY_POSTGRES_MODULE, kPostgresEntryName);
  // A null entry means the module was missing or did not load; module.problem carries the reason
  // that ends the message.
  if (module.entry == nullptr) {
    throw HistoryError(HistoryError::Kind::Failed,
                       "cannot use a PostgreSQL history: " + module.problem);
  }
  std::unique_ptr<HistoryStore> store;
  // The entry is cast to the signature of kalvory_postgres_open and fills store through its out
  // parameter; a HistoryError it throws, such as a refused URI, passes to the caller unchanged.
  reinterpret_cast<decltype(&kalvory_postgres_open)>(module.entry)(uri, options.create, store);
  return store;
}

}  // namespace

bool IsPostgresUri(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::optional<std::string> DefaultHistoryPath(std::optional<std::string_view> xdgDataHome,
                                              std::optional<std::string_view> home) {
  std::filesystem::path data;
  // XDG_DATA_HOME is used only when absolute; otherwise HOME=/home/x gives
  // /home/x/.local/share/kalvory/history.sqlite.
  if (IsAbsolute(xdgDataHome)) {
    data = *xdgDataHome;
  } else if (IsAbsolute(home)) {
    data = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return (data / "kalvory" / "history.sqlite").string();
}

std::unique_ptr<HistoryStore> OpenHistoryStore(const std::string& location,
                                               const HistoryOpenOptions& options) {
  // A URI never reaches the folder step, so makeFolder has no effect on it.
  if (IsPostgresUri(location)) return OpenPostgresStore(location, options);
  // Folders are made only when the history may be created, so a read with makeFolder set leaves a
  // missing folder missing.
  if (options.create && options.makeFolder) {
    MakeFolder(std::filesystem::path(location).parent_path());
  }
  return std::make_unique<SqliteStore>(location, SqliteStoreOptions{.create = options.create});
}

}  // namespace kalvory
