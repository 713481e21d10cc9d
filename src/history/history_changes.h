// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/describe_calibration.h"
#include "history/history_store.h"

namespace kalvory {

// The two changes a history knows, each with its rules, for every front end.

// What an add did: the store's outcome (Added, Duplicate, UnknownBase), with
// the entry added or the earlier entry the file duplicates, and the
// database's name for the front end's message.
struct AddedCalibration : AddOutcome {
  std::optional<Entry> entry;  // none for an unknown base
  std::string databaseName;
};

// Adding a calibration to a sensor's history, for every front end: a
// calibration file's text with who made it, when, for which sensor and from
// which base. DescribeCalibration checks the texts and reads the file; the
// add links a recalibration to its base (LinkRecalibrationBase), refuses a
// base of another sensor, a retired one and a recalibration dated before its
// base, and adds the entry in one transaction. Adding a file that is in the
// history already adds nothing and gives that entry (Duplicate). Throws
// HistoryError (Refused for a broken rule, naming the base as `baseName`
// says) and CalibrationFileError as DescribeCalibration does.
AddedCalibration AddCalibration(HistoryStore& store, const CalibrationToAdd& calibration);
// The same add for an entry DescribeCalibration made: for a caller that
// checks the calibration before it opens the store, so that a refused one
// makes no history.
AddedCalibration AddEntry(HistoryStore& store, NewEntry entry,
                          std::string_view baseName = "its base");

// Where a recalibration's base came from, as its front end knows it.
struct RecalibrationBaseOrigin {
  std::optional<EntryId> entry;  // the history entry it was taken from
  std::string hash;              // else its content hash, which its file records
  std::string name;              // as messages name it
};

// The entry a recalibration of `sensor` is linked to: the entry it was taken
// from, else the entry of the whole history that holds the base's file (the
// history never holds one file twice), else none (a base from elsewhere, or
// an entry number the history does not know, which the add reports). An entry
// that is no base gives the reason instead: it is of another sensor (a
// recalibration is kept with its base's sensor), or retired
// (CheckRecalibrationBase). A base found by its file is named as "NAME, entry
// N of DATABASE,". The front ends call it before they write anything; the add
// applies it again.
struct RecalibrationBaseLink {
  std::optional<Entry> base;
  std::optional<std::string> refusal;
};
RecalibrationBaseLink LinkRecalibrationBase(HistoryStore& store, std::string_view sensor,
                                            const RecalibrationBaseOrigin& origin);

// Why an entry cannot be the base of a recalibration, or none when it can:
// a retired entry was found wrong, and a recalibration derived from it would
// become its sensor's latest active calibration. The sentence begins with
// `entryName` ("entry 3 of the history file ...") and gives the retirement's
// time and reason.
std::optional<std::string> CheckRecalibrationBase(const Entry& base, std::string_view entryName);

// Why `reason` cannot retire an entry, or none when it can: it must not be
// blank, and CheckFreeText applies.
std::optional<std::string> CheckRetireReason(std::string_view reason);

// Retires an entry with a reason that CheckRetireReason takes. Throws
// HistoryError (Refused for a bad reason).
RetireOutcome RetireCalibration(HistoryStore& store, EntryId id, std::string_view reason,
                                UtcTime at);

}  // namespace kalvory
