// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "history/entry.h"
#include "recalibration/recalibration.h"

namespace kalvory {

// What --recalibrate prints: the recalibration with where it came from and
// where it went.
struct RecalibrationReport {
  const Recalibration& recalibration;
  std::string baseName;                        // as messages name it
  std::string baseHash;                        // the base file's content hash
  std::optional<EntryId> baseEntry;            // when the base came from the history
  std::optional<std::string> calibrationFile;  // the new file, when written
  std::optional<EntryId> historyEntry;         // the new entry, when added
  std::optional<std::string> sensor;           // ... of this sensor
  std::optional<EntryId> linkedBase;           // ... derived from this entry
};

// The text: the mode and the base; each parameter old -> new with its
// standard error ("changed" or "kept"); each buffer's pH, raw value, the pH
// the base read and the pH the new calibration reads with its U95; the
// warnings; the file and the history entry.
std::string RecalibrationText(const RecalibrationReport& report);

// One JSON object on one line: mode, base {content_hash, entry}, params,
// standard_errors (null without a covariance), changed (parameter names),
// gain and offset (what the gain and offset modes solved, null in the others),
// buffers [{ph, raw, temperature, ph_before, ph_after, u95_after}], warnings
// [{code, message}], calibration_file and history_entry (each null when
// none).
std::string RecalibrationJsonText(const RecalibrationReport& report);

}  // namespace kalvory
