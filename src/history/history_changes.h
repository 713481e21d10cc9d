// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "history/describe_calibration.h"
#include "history/history_store.h"

namespace kalvory {

// The two changes a history knows, each with its rules, for every front end.

// Adds the calibration (DescribeCalibration) in one transaction, for a caller
// that holds a store open. Adding a file that is in the history already adds
// nothing and gives that entry's number (AddOutcome::Result::Duplicate).
// Throws HistoryError and CalibrationFileError as DescribeCalibration does.
AddOutcome AddCalibration(HistoryStore& store, const CalibrationToAdd& calibration);

// Retires an entry with a reason, which must not be empty (CheckFreeText
// applies). Throws HistoryError (Refused for a bad reason).
RetireOutcome RetireCalibration(HistoryStore& store, EntryId id, std::string_view reason,
                                UtcTime at);

}  // namespace kalvory
