// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/fitted_calibration.h"
#include "calibration/ph_calibration.h"

namespace kalvory {

// What a fit was made of, as the window holds it: the data table and the
// model's choices. A fit goes stale when these change.
struct FitInputs {
  std::string tableText;
  int modelChoice = 0;
  int termsChoice = 0;
  bool operator==(const FitInputs&) const = default;
};

// The calibration pH is read with: the last kept fit's, or that of the
// calibration file opened last, whichever came later.
struct ReadingCalibration {
  Calibration calibration;
  std::string fileName;  // the file's name; empty for the last fit
};

// Which of the Calibration menu's commands can run (Open always can, and so
// can Recalibrate, whose window opens a calibration file itself). Read pH can
// also run with a flagged last fit alone, which it asks to read with.
struct CalibrationMenuState {
  bool details = false;
  bool read = false;
  bool save = false;
  bool addToHistory = false;
  bool convert = false;  // Convert Log reads with the calibration for reading
  bool operator==(const CalibrationMenuState&) const = default;
};

// The window's calibration work between fits, without the window: the last
// usable fit with its analysis (shown by Details, saved by Save Calibration),
// whether it is stale, why the latest fit was not kept, and the calibration
// that Read pH uses.
class CalibrationSession {
 public:
  // A finished fit made of `inputs` at the moment `madeAt` (ISO 8601 with the
  // offset, as a calibration file records it). A usable fit is kept, replaces
  // the calibration for reading, and is not stale; a fit that is not usable
  // leaves everything as it was and is remembered only for its notice. A
  // flagged fit (FlaggingWarnings) is kept but does not replace the
  // calibration for reading until UseLastFitForReading, which a front end
  // calls only at the user's word. Returns whether the fit was kept.
  bool Fitted(FittedCalibration fit, FitInputs inputs, std::string madeAt);
  // The last fit becomes the calibration for reading. Returns whether it was
  // not already.
  bool UseLastFitForReading();
  // A calibration file opened for reading; the kept fit stays.
  void Opened(Calibration calibration, std::string fileName);
  // Compares the window's current table and model with those of the kept
  // fit. Returns whether the stale state changed.
  bool Compare(const FitInputs& current);

  // Nothing before the first usable fit.
  const FittedCalibration* LastFit() const { return lastFit_ ? &*lastFit_ : nullptr; }
  // When the last usable fit was made: one moment for the fit however often
  // it is kept in a history, so that keeping it twice is seen as the same.
  const std::string& LastFitMadeAt() const { return lastFitMadeAt_; }
  bool Stale() const { return stale_; }
  // Why the latest fit was not kept; nothing once a fit is kept again.
  const std::optional<std::string>& FailedFitNotice() const { return failedFitNotice_; }
  // The last fit's flagging warnings (FlaggingWarnings); empty when it may be
  // kept or there is none.
  const std::vector<std::string_view>& LastFitFlags() const { return lastFitFlags_; }
  // Whether the calibration for reading is the last fit's.
  bool ReadingIsLastFit() const { return readingIsLastFit_; }
  // Nothing before the first usable fit or opened file.
  const ReadingCalibration* Reading() const { return reading_ ? &*reading_ : nullptr; }
  CalibrationMenuState Menu() const;

 private:
  std::optional<FittedCalibration> lastFit_;
  FitInputs lastFitInputs_;
  std::string lastFitMadeAt_;
  bool stale_ = false;
  std::optional<std::string> failedFitNotice_;
  std::vector<std::string_view> lastFitFlags_;
  std::optional<ReadingCalibration> reading_;
  bool readingIsLastFit_ = false;
};

}  // namespace kalvory
