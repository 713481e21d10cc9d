// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// A sensor's calibrations as the history keeps them. An entry is never edited
// or removed once added: a wrong one is retired with a reason, and stays
// listed as retired.

// A moment in UTC, to the second.
using UtcTime = std::chrono::sys_seconds;

// The number of an entry, given by the history when it is added: 1, 2, ...
using EntryId = std::int64_t;

enum class CalibrationKind {
  Full,           // fitted from a table of its own
  Temperature,    // a temperature calibration; its parameters at the reference temperature
  Recalibration,  // derived from an earlier calibration (its base) and a few buffers
};

// "full", "temperature", "recalibration": the names the database and the
// command line's output use.
std::string_view KindName(CalibrationKind kind);
std::optional<CalibrationKind> KindFromName(std::string_view name);

// The sigmoid's four parameters in the order of the result boxes
// (kParameterCaptions): I(R,min), I(R,max), pH0, dpH.
inline constexpr std::size_t kSigmoidParams = 4;
inline constexpr std::size_t kPh0 = 2;  // the index of pH0 among them
using SigmoidValues = std::array<double, kSigmoidParams>;
// Standard errors, each absent when the calibration has none (an
// ill-conditioned fit, or one without degrees of freedom).
using StandardErrors = std::array<std::optional<double>, kSigmoidParams>;
// Which of the four parameters an entry measured: a calibration fitted to a
// table measured all four; a recalibration only those its derivation moved,
// the others being copies of its base's, which are no new observation.
using MeasuredParameters = std::array<bool, kSigmoidParams>;
inline constexpr MeasuredParameters kAllMeasured = {true, true, true, true};

// What an entry records, apart from what the history gives it.
struct NewEntry {
  std::string sensor;
  UtcTime created;                          // when the calibration was made
  std::optional<std::string> operatorName;  // who made it
  std::optional<std::string> note;
  CalibrationKind kind = CalibrationKind::Full;
  std::optional<EntryId> base;  // the entry a recalibration was derived from, when it is one
  // The parameters, for a calibration of the sigmoid model; none for another
  // model. The standard errors go with them.
  std::optional<SigmoidValues> params;
  StandardErrors standardErrors;
  std::string contentHash;  // of fileText: two entries never share it
  std::string fileText;     // the calibration file, byte for byte
  // Not a column of the store: the base's content hash that a recalibration's
  // file records (its derivation), by which the add links it to its base.
  std::optional<std::string> baseHash;
};

struct Retirement {
  UtcTime at;
  std::string reason;
};

// An entry as the history holds it: all of NewEntry but the file's text, which
// is read on its own (HistoryStore::Export).
struct Entry {
  EntryId id = 0;
  std::string sensor;
  UtcTime created;
  std::optional<std::string> operatorName;
  std::optional<std::string> note;
  CalibrationKind kind = CalibrationKind::Full;
  std::optional<EntryId> base;
  std::optional<SigmoidValues> params;
  StandardErrors standardErrors;
  std::string contentHash;
  std::optional<Retirement> retired;  // none while the entry is active
  // Not a column of the store: a recalibration's file says it, and
  // ListWithMeasurements (measured_parameters.h) reads it from there. A store's
  // List leaves it all true.
  MeasuredParameters measured = kAllMeasured;

  bool Active() const { return !retired; }
};

// One sensor of the history.
struct SensorSummary {
  std::string sensor;
  int active = 0;
  int retired = 0;
  std::optional<UtcTime> latestActive;  // the latest active calibration's time
};

}  // namespace kalvory
