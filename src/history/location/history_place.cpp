// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/location/history_place.h"

#include <utility>

#include "history/location/history_location.h"

namespace kalvory {

std::optional<HistoryPlace> ResolveHistoryPlace(const std::optional<std::string>& option,
                                                const HistoryEnvironment& environment) {
  // A location the user gave, even an empty one, is used as it stands and is never marked as
  // default, so no folder is made for it.
  if (option) return HistoryPlace{*option, false};
  if (environment.history && !environment.history->empty()) {
    return HistoryPlace{*environment.history, false};
  }
  if (std::optional<std::string> path =
          DefaultHistoryPath(environment.xdgDataHome, environment.home)) {
    // Only this branch sets isDefault, so the location from the user or from the variable is never
    // marked as default.
    return HistoryPlace{std::move(*path), true};
  }
  return std::nullopt;
}

}  // namespace kalvory
