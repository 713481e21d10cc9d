// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/measured_parameters.h"

#include <algorithm>

#include "calibration/calibration_file.h"
#include "fit/model_builder.h"

namespace kalvory {

MeasuredParameters MeasuredBy(std::string_view fileText) {
  const CalibrationFileRead read = ReadCalibrationFile(fileText);
  if (!read.derivation) return kAllMeasured;
  MeasuredParameters measured{};
  for (size_t k = 0; k < kSigmoidParams; ++k) {
    const std::vector<std::string>& changed = read.derivation->changed;
    measured[k] = std::find(changed.begin(), changed.end(), kParameterCaptions[k]) != changed.end();
  }
  return measured;
}

std::vector<Entry> ListWithMeasurements(HistoryStore& store,
                                        std::optional<std::string_view> sensor) {
  std::vector<Entry> entries = store.List(sensor);
  for (Entry& entry : entries) {
    if (entry.kind != CalibrationKind::Recalibration) continue;
    const std::optional<std::string> text = store.Export(entry.id);
    try {
      if (!text) throw CalibrationFileError("it is missing");
      entry.measured = MeasuredBy(*text);
    } catch (const CalibrationFileError& error) {
      throw HistoryError(HistoryError::Kind::Failed,
                         store.Name() + " is damaged: the calibration file of entry " +
                             std::to_string(entry.id) + " cannot be read: " + error.what());
    }
  }
  return entries;
}

}  // namespace kalvory
