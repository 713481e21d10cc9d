// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/describe_calibration.h"

#include <cmath>

#include "calibration/calibration_file.h"
#include "fit/catalog.h"
#include "history/content_hash.h"
#include "history/entry_fields.h"
#include "history/history_store.h"

namespace kalvory {
namespace {

// The refusal is always a HistoryError of kind Refused, with the reason as its message. Being
// noreturn, it ends any check that calls it.
[[noreturn]] void Refuse(const std::string& reason) {
  throw HistoryError(HistoryError::Kind::Refused, reason);
}

// Absent and empty both come out as absent. An empty operator name or note is therefore neither
// recorded nor checked.
std::optional<std::string> NoneWhenEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Only one term, named as the catalogue's sigmoid, with exactly kSigmoidParams parameters counts.
// Any other file gets no params and no standard errors.
bool IsSigmoid(const Calibration& calibration) {
  return calibration.terms.size() == 1 && calibration.terms[0] == CatalogName(kSigmoidIndex) &&
         calibration.params.size() == kSigmoidParams;
}

}  // namespace

NewEntry DescribeCalibration(const CalibrationToAdd& calibration) {
  // The names are checked before the file is read, so a bad name is refused even when the text is
  // not a readable calibration file.
  if (auto reason = CheckSensorName(calibration.sensor)) Refuse(*reason);
  NewEntry entry;
  entry.sensor = calibration.sensor;
  entry.created = calibration.created;
  entry.operatorName = NoneWhenEmpty(calibration.operatorName);
  entry.note = NoneWhenEmpty(calibration.note);
  if (entry.operatorName) {
    if (auto reason = CheckOperatorName(*entry.operatorName)) Refuse(*reason);
  }
  if (entry.note) {
    if (auto reason = CheckFreeText("the note", *entry.note)) Refuse(*reason);
  }

  const CalibrationFileRead read = ReadCalibrationFile(calibration.fileText);
  const Calibration& parsed = read.calibration;
  // A temperature calibration's params and covariance are those at its
  // reference temperature, which the drift compares. A file of kind
  // "recalibration" is one whoever adds it.
  entry.kind = calibration.recalibration || read.derivation ? CalibrationKind::Recalibration
               : parsed.temperature                         ? CalibrationKind::Temperature
                                                            : CalibrationKind::Full;
  // The caller's base is kept only when the caller marks a recalibration. A file that is a
  // recalibration by its own derivation gets the hash of its base below instead.
  if (calibration.recalibration) entry.base = calibration.base;
  if (read.derivation) entry.baseHash = read.derivation->baseSha256;
  if (IsSigmoid(parsed)) {
    SigmoidValues params{};
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      params[k] = parsed.params[k];
      // The square root of a variance that is negative or NaN is no error.
      const double variance = parsed.covariance ? (*parsed.covariance)[k][k] : std::nan("");
      if (variance > 0.0 && std::isfinite(variance)) {
        entry.standardErrors[k] = std::sqrt(variance);
      }
    }
    entry.params = params;
  }
  // The hash is taken over the text exactly as given, so any change of bytes, even whitespace,
  // gives a different hash.
  entry.contentHash = ContentHash(calibration.fileText);
  entry.fileText = calibration.fileText;
  return entry;
}

}  // namespace kalvory
