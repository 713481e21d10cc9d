// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

namespace kalvory {

// Where a least-squares fit of the sigmoid starts, read off the points
// themselves, so that no initial values are needed whatever the raw values'
// units.
struct SigmoidStart {
  // I(R,min), I(R,max), pH0, dpH; none when the points show no transition.
  std::optional<std::array<double, 4>> params;
  std::string problem;  // why there is none, without a final stop; empty otherwise
};

// The start for the points (x[i] pH, y[i] raw value), in any order; points of
// equal pH count as one, with their mean raw value:
// - I(R,min) and I(R,max) are the raw values at the lowest and the highest pH;
// - pH0 is where the raw value first crosses half-way between them, going up
//   in pH, interpolated linearly between the two points around the crossing;
// - dpH follows from the slope between those two points, which the sigmoid
//   has at pH0: (I(R,max) - I(R,min)) / (4 dpH).
// None when all points have one pH, when the raw values at both ends are
// equal, or when a start value is not finite. The values must be finite.
SigmoidStart SelfStartSigmoid(std::span<const double> x, std::span<const double> y);

}  // namespace kalvory
