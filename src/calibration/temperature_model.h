// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// The sigmoid whose four parameters (I(R,min), I(R,max), pH0, dpH, as
// kParameterCaptions names them) are each a straight line in the
// temperature T about a reference temperature,
//   p(T) = p_ref + p_slope (T - T_ref),
// or a constant for those held constant. The joint parameter vector holds,
// parameter by parameter in that order, p_ref and then p_slope when p varies.

inline constexpr double kDefaultReferenceTemperature = 25.0;  // °C

// The temperatures a sample, a bath or a reference can have, °C: from a deep
// freezer to an autoclave, with room to spare. Anything outside (−300 °C is
// below absolute zero, 1e308 °C a typing slip) is refused where it is read.
inline constexpr double kLowestTemperature = -50.0;
inline constexpr double kHighestTemperature = 150.0;
// The largest difference of two such temperatures: a tolerance or an
// uncertainty in °C beyond it means nothing.
inline constexpr double kLargestTemperatureDifference = kHighestTemperature - kLowestTemperature;

// Whether the temperature lies within kLowestTemperature to
// kHighestTemperature (a NaN does not).
bool IsPhysicalTemperature(double celsius);
// "-50 to 150 °C", for messages.
inline constexpr std::string_view kPhysicalTemperatures = "-50 to 150 \u00B0C";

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
