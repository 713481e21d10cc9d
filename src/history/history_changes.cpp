// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_changes.h"

#include <string>
#include <utility>

#include "history/entry_fields.h"
#include "history/iso_time.h"

namespace kalvory {

// DescribeCalibration checks the texts and reads the file; linking and storing are AddEntry's,
// with the caller's baseName used in refusals.
AddedCalibration AddCalibration(HistoryStore& store, const CalibrationToAdd& calibration) {
  return AddEntry(store, DescribeCalibration(calibration), calibration.baseName);
}

AddedCalibration AddEntry(HistoryStore& store, NewEntry entry, std::string_view baseName) {
  // Only a recalibration that names a base, by entry number or by its file's hash, is linked; one
  // with neither goes to the store as it is.
  if (entry.kind == CalibrationKind::Recalibration && (entry.base || entry.baseHash)) {
    const RecalibrationBaseLink link = LinkRecalibrationBase(
        store, entry.sensor,
        {.entry = entry.base, .hash = entry.baseHash.value_or(""), .name = std::string(baseName)});
    // A base of another sensor, or a retired base, is refused before the store is touched.
    if (link.refusal) throw HistoryError(HistoryError::Kind::Refused, *link.refusal);
    // When no base is found, entry.base stays as given and the store judges it.
    if (link.base) {
      // A base found by hash gets its number filled in here.
      entry.base = link.base->id;
      // A recalibration dated before its base would make the base the
      // sensor's latest calibration again.
      if (entry.created < link.base->created) {
        throw HistoryError(HistoryError::Kind::Refused,
                           "a recalibration is not dated before its base: it is dated " +
                               FormatIsoUtc(entry.created) + ", and its base, entry " +
                               std::to_string(link.base->id) + ", was made " +
                               FormatIsoUtc(link.base->created));
      }
    }
  }
  AddedCalibration added;
  // Fills the AddOutcome part of the result; entry and databaseName are set below.
  static_cast<AddOutcome&>(added) = store.Add(entry);
  added.databaseName = store.Name();
  // For Added and Duplicate, reads the entry back by the outcome's id; an unknown base has no
  // entry to show.
  if (added.result != AddOutcome::Result::UnknownBase) added.entry = store.Show(added.id);
  return added;
}

RecalibrationBaseLink LinkRecalibrationBase(HistoryStore& store, std::string_view sensor,
                                            const RecalibrationBaseOrigin& origin) {
  std::optional<Entry> base;
  std::string name = origin.name;
  // An explicit entry number wins over the hash.
  if (origin.entry) {
    base = store.Show(*origin.entry);
  } else if (!origin.hash.empty()) {
    // Searches the whole history, not only this sensor, so that a base of another sensor can be
    // reported. At most one entry can match, since the history never holds one file twice.
    for (Entry& entry : store.List(std::nullopt)) {
      if (entry.contentHash == origin.hash) {
        base = std::move(entry);
        break;
      }
    }
    // Example: "its base" with entry 5 becomes "its base, entry 5 of NAME,", so later refusals
    // point at the entry found.
    if (base) name += ", entry " + std::to_string(base->id) + " of " + store.Name() + ",";
  }
  // An empty link carries no refusal; the caller adds the entry without linking it.
  if (!base) return {};
  // The sensor is checked first, so a retired base of another sensor is reported as belonging to
  // the wrong sensor.
  if (base->sensor != sensor) {
    return {.refusal = "a recalibration is kept with its base's sensor: " + name +
                       " is of the sensor '" + base->sensor + "'"};
  }
  if (std::optional<std::string> problem = CheckRecalibrationBase(*base, name)) {
    return {.refusal = std::move(problem)};
  }
  return {.base = std::move(base)};
}

std::optional<std::string> CheckRecalibrationBase(const Entry& base, std::string_view entryName) {
  if (!base.retired) return std::nullopt;
  return std::string(entryName) + " was retired " + FormatIsoUtc(base.retired->at) + " (" +
         base.retired->reason + "), and a retired calibration is no base for a recalibration";
}

std::optional<std::string> CheckRetireReason(std::string_view reason) {
  // Empty text, or text of only spaces, tabs and line ends, counts as an empty reason.
  if (reason.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return "a calibration is retired with a reason, and the reason is empty";
  }
  return CheckFreeText("the reason", reason);
}

RetireOutcome RetireCalibration(HistoryStore& store, EntryId id, std::string_view reason,
                                UtcTime at) {
  // The reason is checked before the store is called, so a bad reason changes nothing.
  if (auto problem = CheckRetireReason(reason)) {
    throw HistoryError(HistoryError::Kind::Refused, *problem);
  }
  return store.Retire(id, {at, std::string(reason)});
}

}  // namespace kalvory
