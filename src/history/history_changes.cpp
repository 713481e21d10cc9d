// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_changes.h"

#include <string>

#include "history/entry_fields.h"
#include "history/iso_time.h"

namespace kalvory {

AddOutcome AddCalibration(HistoryStore& store, const CalibrationToAdd& calibration) {
  return AddEntry(store, DescribeCalibration(calibration));
}

AddOutcome AddEntry(HistoryStore& store, const NewEntry& entry) {
  // A recalibration dated before its base would make the base the sensor's
  // latest calibration again. A base that is not there is the store's to say.
  if (entry.base) {
    if (const std::optional<Entry> base = store.Show(*entry.base);
        base && entry.created < base->created) {
      throw HistoryError(HistoryError::Kind::Refused,
                         "a recalibration is not dated before its base: it is dated " +
                             FormatIsoUtc(entry.created) + ", and its base, entry " +
                             std::to_string(base->id) + ", was made " +
                             FormatIsoUtc(base->created));
    }
  }
  return store.Add(entry);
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
