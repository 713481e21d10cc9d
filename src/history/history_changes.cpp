// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_changes.h"

#include <string>

#include "history/entry_fields.h"
#include "history/iso_time.h"

namespace kalvory {

AddOutcome AddCalibration(HistoryStore& store, const CalibrationToAdd& calibration) {
  return store.Add(DescribeCalibration(calibration));
}

std::optional<std::string> CheckRecalibrationBase(const Entry& base, std::string_view entryName) {
  if (!base.retired) return std::nullopt;
  return std::string(entryName) + " was retired " + FormatIsoUtc(base.retired->at) + " (" +
         base.retired->reason + "), and a retired calibration is no base for a recalibration";
}

std::optional<std::string> CheckRetireReason(std::string_view reason) {
  if (reason.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return "a calibration is retired with a reason, and the reason is empty";
  }
  return CheckFreeText("the reason", reason);
}

RetireOutcome RetireCalibration(HistoryStore& store, EntryId id, std::string_view reason,
                                UtcTime at) {
  if (auto problem = CheckRetireReason(reason)) {
    throw HistoryError(HistoryError::Kind::Refused, *problem);
  }
  return store.Retire(id, {at, std::string(reason)});
}

}  // namespace kalvory
