// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/calibration_session.h"

#include <utility>

#include "analysis/flagged_fit.h"

namespace kalvory {

bool CalibrationSession::Fitted(FittedCalibration fit, FitInputs inputs, std::string madeAt) {
  // An unusable fit returns before anything else changes, so the previous fit, its stale flag and
  // the calibration for reading stay; the notice gains its second sentence only when an earlier
  // fit is there to show.
  if (!fit.usable) {
    failedFitNotice_ = "The latest fit was not kept: " + std::string(kFitFailedMessage);
    if (lastFit_) failedFitNotice_ = *failedFitNotice_ + " This shows the fit before it.";
    return false;
  }
  failedFitNotice_.reset();
  lastFit_ = std::move(fit);
  lastFitInputs_ = std::move(inputs);
  lastFitMadeAt_ = std::move(madeAt);
  stale_ = false;
  lastFitFlags_ = FlaggingWarnings(lastFit_->analysis);
  // The flag is cleared first because UseLastFitForReading returns early while it is set; a
  // flagged fit thus leaves reading_ as it was.
  readingIsLastFit_ = false;
  if (lastFitFlags_.empty()) UseLastFitForReading();
  return true;
}

bool CalibrationSession::UseLastFitForReading() {
  if (!lastFit_ || readingIsLastFit_) return false;
  reading_ = ReadingCalibration{.calibration = lastFit_->analysis.calibration, .fileName = {}};
  readingIsLastFit_ = true;
  return true;
}

void CalibrationSession::Opened(Calibration calibration, std::string fileName) {
  reading_ =
      ReadingCalibration{.calibration = std::move(calibration), .fileName = std::move(fileName)};
  readingIsLastFit_ = false;
}

bool CalibrationSession::Compare(const FitInputs& current) {
  if (!lastFit_) return false;
  // Returns true only when the stale flag flips; with no kept fit it stays false.
  const bool stale = current != lastFitInputs_;
  if (stale == stale_) return false;
  stale_ = stale;
  return true;
}

CalibrationMenuState CalibrationSession::Menu() const {
  return {.details = lastFit_.has_value(),
          .read = reading_.has_value() || lastFit_.has_value(),
          .save = lastFit_.has_value(),
          .addToHistory = lastFit_.has_value(),
          .convert = reading_.has_value()};
}

}  // namespace kalvory
