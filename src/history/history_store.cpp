// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"

namespace kalvory {

HistoryError NewerSchemaError(std::string_view databaseName, int version) {
  return HistoryError(HistoryError::Kind::Refused,
                      std::string(databaseName) + " has schema version " + std::to_string(version) +
                          ", made by a newer Kalvory; this one knows " + "version " +
                          std::to_string(kSchemaVersion) + " and leaves the database as it is");
}

}  // namespace kalvory
