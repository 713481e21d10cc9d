// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "buffers/buffer_catalogue.h"
#include "calibration/ph_calibration.h"
#include "calibration/ph_reader.h"

namespace kalvory {

// Bringing a sensor's sigmoid calibration back with a few buffers, keeping
// the parameters that the sensor's ageing does not move. Every mode is a
// least-squares problem in the raw values: the new parameters phi make the
// sigmoid pass through the buffers, and the sigmoid's four parameters are a
// map P(phi, theta) of them and of the base's parameters theta.

enum class RecalibrationMode {
  // Keeps pH0 and dpH; both plateaus from the buffers. The sigmoid is linear
  // in its plateaus, so this is a linear least-squares problem: two buffers
  // give the plateaus exactly, more give least squares.
  TwoPoint,
  // Both plateaus times one gain G: a change of the signal's scale.
  Gain,
  // pH0 moved: the transition shifted, the signal did not change.
  Offset,
};

// "two-point", "gain", "offset": the command line's and the file's names.
std::string_view ModeName(RecalibrationMode mode);
std::optional<RecalibrationMode> ModeFromName(std::string_view name);

// The least number of buffers each mode needs.
std::size_t MinimumBuffers(RecalibrationMode mode);

// One buffer: its known pH and the raw value the sensor gave in it.
struct Buffer {
  double ph = 0.0;
  double raw = 0.0;
  // °C, when the table had a temperature column. A calibration without a
  // temperature dependence reads the buffer as it is.
  std::optional<double> temperature;
  // The buffer the table named, whose pH (above) the catalogue gave.
  std::optional<NamedBuffer> named;
};

struct RecalibrationOptions {
  RecalibrationMode mode = RecalibrationMode::TwoPoint;
  // The standard deviation of one raw value. None: the base calibration's
  // residual sd, the scatter of its own table about its curve.
  std::optional<double> rawSd;
};

// The warnings' codes.
inline constexpr std::string_view kWarningBuffersOneSide = "buffers-one-side";
inline constexpr std::string_view kWarningNoUncertainty = "no-uncertainty";

struct RecalibrationWarning {
  std::string_view code;  // one of the kWarning... codes
  std::string message;    // a sentence for the user
};

// A buffer read as pH by the base calibration and by the new one: how far
// the sensor had drifted there, and how well the new one fits it.
struct BufferReading {
  Buffer buffer;
  PhReading before;
  PhReading after;
};

struct Recalibration {
  RecalibrationMode mode = RecalibrationMode::TwoPoint;
  // A calibration like any other: the new parameters, the base's table range,
  // s the raw noise and t the base's, the full covariance (new and kept
  // parameters, with their cross terms) and the usable range it gives. No
  // covariance when the buffers cannot fix the new parameters well
  // (buffers-one-side) or a source of uncertainty is unknown
  // (no-uncertainty): its readings then have no U95.
  Calibration calibration;
  std::vector<double> baseParams;    // the base's parameters, which the new ones replace
  std::vector<std::size_t> changed;  // the parameters the mode moved, indices in model order
  // What the mode solved, as solved: the gain G (gain mode), and the offset,
  // the new pH0 less the base's (offset mode; at the reference temperature
  // for a base over temperatures). None in the other modes.
  std::optional<double> gain;
  std::optional<double> offset;
  std::vector<BufferReading> buffers;
  std::vector<RecalibrationWarning> warnings;
};

// Why a recalibration cannot be made; what() is a sentence for the user.
class RecalibrationRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The condition number of the two-plateau system from which two-point warns
// buffers-one-side: 1 + sqrt(2), the least that any set of buffers lying all
// on one side of pH0 can have (rows [q, 1 - q] with q >= 1/2 throughout). A
// set spread across the transition is warned of only when it pins the
// plateaus no better than such a set would: buffers all within about 0.9 dpH
// of pH0.
inline constexpr double kOneSideCondition = 2.414213562373095;

// Recalibrates `base` with the buffers. A base over temperatures
// (Calibration::temperature) keeps or moves its parameters' lines in T: each
// buffer is read at its own temperature, two-point solves the plateaus'
// values at the reference temperature (their slopes kept), gain scales both
// plateau lines, offset moves pH0's value at the reference temperature; the
// result is a calibration over temperatures with the new joint vector and
// its joint covariance. The new parameters' covariance is the
// delta method's: the raw noise of the buffers through the least-squares
// solve, plus the base's covariance of the parameters the solve depends on
// carried through it, so that a reading's U95 includes both. Throws
// RecalibrationRefused, naming the culprit, for a base whose model is not the
// sigmoid (the modes are defined for it), fewer buffers than the mode needs,
// a buffer that is not finite, a buffer without a temperature for a base over
// temperatures, for offset a buffer whose raw value the base
// cannot read at all (offset keeps the plateaus, so no shift of pH0 can read
// it either), buffers that cannot fix the new parameters at all, and a result
// that is no calibration. Throws std::invalid_argument for a base that is not
// consistent (PhReader's rules) or a negative raw sd.
Recalibration Recalibrate(const Calibration& base, std::span<const Buffer> buffers,
                          const RecalibrationOptions& options);

}  // namespace kalvory
