// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "history/entry.h"
#include "history/history_store.h"

namespace kalvory {

// What an entry measured, which its calibration file says: a recalibration
// file's derivation names the parameters its mode moved (two-point and gain
// the plateaus, offset pH0); every other file, and a recalibration written
// before the files had a derivation, measured all four. Throws
// CalibrationFileError for a text that is not a calibration file.
MeasuredParameters MeasuredBy(std::string_view fileText);

// The entries of a sensor (or of every sensor), as HistoryStore::List gives
// them, each recalibration with the parameters it measured read from its file.
// Throws HistoryError (Failed) when a recalibration's file is missing or can
// no longer be read: the history holds only files that were read when added.
std::vector<Entry> ListWithMeasurements(HistoryStore& store,
                                        std::optional<std::string_view> sensor);

}  // namespace kalvory
