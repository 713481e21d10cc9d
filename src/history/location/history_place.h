// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace kalvory {

// Which history a front end uses when the user names none: the same for the
// command line and the window, so that both keep one history by default.

// What the front end read of the environment for the history; each none when
// the variable is not set.
struct HistoryEnvironment {
  std::optional<std::string> history;      // KALVORY_HISTORY
  std::optional<std::string> xdgDataHome;  // XDG_DATA_HOME
  std::optional<std::string> home;         // HOME
};

// The history a front end uses.
struct HistoryPlace {
  std::string location;    // a file's path or a PostgreSQL URI
  bool isDefault = false;  // the default file, whose folder is made when missing
  bool operator==(const HistoryPlace&) const = default;
};

// The location the user gave (--history, or the window's setting) when there
// is one, else KALVORY_HISTORY when set and not empty, else the default file
// (DefaultHistoryPath); none when there is no home to put it in.
std::optional<HistoryPlace> ResolveHistoryPlace(const std::optional<std::string>& option,
                                                const HistoryEnvironment& environment);

}  // namespace kalvory
