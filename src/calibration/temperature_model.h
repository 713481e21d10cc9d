// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/physical_temperature.h"

namespace kalvory {

// The sigmoid whose four parameters (I(R,min), I(R,max), pH0, dpH, as
// kParameterCaptions names them) are each a straight line in the
// temperature T about a reference temperature,
//   p(T) = p_ref + p_slope (T - T_ref),
// or a constant for those held constant. The joint parameter vector holds,
// parameter by parameter in that order, p_ref and then p_slope when p varies.

inline constexpr double kDefaultReferenceTemperature = 25.0;  // °C

// The temperatures a sample can have: calibration/physical_temperature.h.

struct TemperatureModel {
  double referenceTemperature = kDefaultReferenceTemperature;
  std::array<bool, 4> varies = {true, true, true, true};

  // The size of the joint parameter vector: 4 to 8.
  int ParameterCount() const;
  // The position in the joint vector of parameter k's value at T_ref and of
  // its change per degree (none when it is constant).
  int ValueIndex(int k) const;
  std::optional<int> SlopeIndex(int k) const;
  // The names of the joint vector's entries: "I(R,min).value",
  // "I(R,min).per_degree", ...
  std::vector<std::string> Order() const;

  // The sigmoid's four parameters at temperature t.
  std::array<double, 4> ParamsAt(std::span<const double> joint, double t) const;
  // The derivative of those four in T: each parameter's change per degree.
  std::array<double, 4> PerDegree(std::span<const double> joint) const;
  // The linear map from the joint vector to the four parameters at t is
  // d p_k / d theta_j: 1 for p_k's value at T_ref, t - T_ref for its slope,
  // 0 elsewhere. Writes row k of it into row[0..ParameterCount()-1].
  void MapRowAt(int k, double t, std::span<double> row) const;
};

// The parameters held constant, named as the result boxes name them and
// separated by commas ("I(R,min),dpH": a comma inside parentheses belongs to
// the name; case and blanks around a name do not count). Exactly one of the
// two is set: which parameters vary, or a sentence naming the unknown name.
struct ConstantNames {
  std::optional<std::array<bool, 4>> varies;
  std::string error;
};
ConstantNames ParseConstantNames(std::string_view names);

}  // namespace kalvory
