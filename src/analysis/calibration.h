// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// Reading raw values of the sensor as pH. A Calibration holds everything the
// reading needs and comes from the analysis of a fit or from a calibration
// file; a PhReader prepared from it reads each raw value.

// A square matrix as its rows: m[i][j] is row i, column j.
using Matrix = std::vector<std::vector<double>>;

// The pH interval in which a new reading's 95 % uncertainty stays within a
// threshold.
struct UsableRange {
  double from = 0.0;       // pH, both ends on the grid of the table's lowest pH plus 0.01 steps
  double to = 0.0;         // pH
  double threshold = 0.0;  // pH: the largest U95 allowed
  double bestU95 = 0.0;    // pH: the least U95 in the range
};

struct Calibration {
  // The model: the catalogue names of its terms, in order (the sigmoid's is
  // "((a-b)/(1+Exp((x-c)/d)))+b").
  std::vector<std::string> terms;
  // The fitted parameters in model order, from index 0: a, b, ..., for the
  // sigmoid I(R,min), I(R,max), pH0, dpH.
  std::vector<double> params;
  // The lowest and highest pH of the calibration table.
  double phMin = 0.0;
  double phMax = 0.0;
  // The residual standard deviation s and Student's t for 95 % with the
  // fit's degrees of freedom; none without degrees of freedom.
  std::optional<double> residualSd;
  std::optional<double> t975;
  // The parameters' covariance, params.size() square; none when the problem
  // is ill-conditioned or has no degrees of freedom. Without it (or without
  // s and t) readings have no U95.
  std::optional<Matrix> covariance;
  std::optional<UsableRange> usableRange;
};

// Why a raw value has no pH.
inline constexpr std::string_view kReasonNotANumber = "The raw value is not a finite number.";
inline constexpr std::string_view kReasonOutsideLimits =
    "The raw value is not strictly between the two limits of the calibration curve, so no pH "
    "gives it.";
inline constexpr std::string_view kReasonOutsideTable =
    "No pH within the calibration table's range gives this raw value.";
inline constexpr std::string_view kReasonNotMonotonic =
    "The calibration curve is not monotonic over the table's pH range, so a raw value may match "
    "more than one pH.";

// One raw value read as pH.
struct PhReading {
  std::optional<double> ph;   // none when no pH gives the raw value (see reason)
  std::optional<double> u95;  // the 95 % uncertainty of ph for one new reading; none without
                              // statistics
  bool extrapolated = false;  // ph lies outside the table's pH range
  bool usable = false;        // ph lies within the usable range (false when there is none)
  std::string_view reason;    // empty when ph is set; else one of the kReason... sentences
};

// Reads raw values as pH with one calibration. For the sigmoid
// y = (a - b) / (1 + exp((x - c) / d)) + b the pH is the closed form
// x = c + d ln((a - y) / (y - b)), defined when y lies strictly between a
// and b, extrapolated beyond the table too. For another model it is the root
// of f(x) = y within the table's pH range, found by a bracketed search; a
// model that is not strictly monotonic there reads nothing. The U95 is
// t sqrt(g' C g + (dx/dy)^2 s^2), g the gradient of the read pH in the
// parameters. Copies are cheap and share the prepared state.
class PhReader {
 public:
  // Throws std::invalid_argument when the calibration is not consistent: a
  // term outside the catalogue, a parameter count that is not the model's, a
  // covariance of another size, or a pH range that is not finite. (Parameters
  // that are not finite read no pH.)
  explicit PhReader(const Calibration& calibration);

  PhReading Read(double raw) const;

 private:
  struct Prepared;
  std::shared_ptr<const Prepared> prepared_;
};

}  // namespace kalvory
