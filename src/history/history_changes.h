// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/describe_calibration.h"
#include "history/history_store.h"

namespace kalvory {

// The two changes a history knows, each with its rules, for every front end.

// Adds the calibration (DescribeCalibration) in one transaction, for a caller
// that holds a store open. Adding a file that is in the history already adds
// nothing and gives that entry's number (AddOutcome::Result::Duplicate). A
// recalibration dated before its base entry is refused (HistoryError,
// Refused). Throws HistoryError and CalibrationFileError as
// DescribeCalibration does.
AddOutcome AddCalibration(HistoryStore& store, const CalibrationToAdd& calibration);
// Adds an entry DescribeCalibration made, by the same rules: for a caller that
// checks the calibration before it opens the store.
AddOutcome AddEntry(HistoryStore& store, const NewEntry& entry);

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
