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

// Why `reason` cannot retire an entry, or none when it can: it must not be
// blank, and CheckFreeText applies.
std::optional<std::string> CheckRetireReason(std::string_view reason);

// Retires an entry with a reason that CheckRetireReason takes. Throws
// HistoryError (Refused for a bad reason).
RetireOutcome RetireCalibration(HistoryStore& store, EntryId id, std::string_view reason,
                                UtcTime at);

}  // namespace kalvory
