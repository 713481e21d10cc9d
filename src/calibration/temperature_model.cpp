// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/temperature_model.h"

#include <algorithm>

#include "base/text.h"
#include "fit/model_builder.h"

namespace kalvory {

int TemperatureModel::ParameterCount() const {
  int count = 0;
  // A constant parameter takes one entry and a varying one two: {false, true, true, false} gives 1
  // + 2 + 2 + 1 = 6.
  for (const bool v : varies) count += v ? 2 : 1;
  return count;
}

int TemperatureModel::ValueIndex(int k) const {
  int index = 0;
  // Sums the widths of the parameters before k: for {false, true, true, false} and k = 2 that is 1
  // + 2 = 3.
  for (int j = 0; j < k; ++j) index += varies[static_cast<size_t>(j)] ? 2 : 1;
  return index;
}

std::optional<int> TemperatureModel::SlopeIndex(int k) const {
  // A slope, when present, sits right after its parameter's value.
  if (!varies[static_cast<size_t>(k)]) return std::nullopt;
  return ValueIndex(k) + 1;
}

std::vector<std::string> TemperatureModel::Order() const {
  std::vector<std::string> order;
  for (int k = 0; k < 4; ++k) {
    const std::string caption(kParameterCaptions[static_cast<size_t>(k)]);
    order.push_back(caption + ".value");
    if (varies[static_cast<size_t>(k)]) order.push_back(caption + ".per_degree");
  }
  return order;
}

std::array<double, 4> TemperatureModel::ParamsAt(std::span<const double> joint, double t) const {
  std::array<double, 4> params{};
  // dt is 0 at the reference temperature, where each parameter equals its stored value.
  const double dt = t - referenceTemperature;
  for (int k = 0; k < 4; ++k) {
    const auto value = static_cast<size_t>(ValueIndex(k));
    params[static_cast<size_t>(k)] =
        varies[static_cast<size_t>(k)] ? joint[value] + joint[value + 1] * dt : joint[value];
  }
  return params;
}

std::array<double, 4> TemperatureModel::PerDegree(std::span<const double> joint) const {
  std::array<double, 4> slopes{};
  for (int k = 0; k < 4; ++k) {
    if (const auto slope = SlopeIndex(k))
      slopes[static_cast<size_t>(k)] = joint[static_cast<size_t>(*slope)];
  }
  return slopes;
}

void TemperatureModel::MapRowAt(int k, double t, std::span<double> row) const {
  // Clearing first matters because callers reuse one row buffer for all four k; stale 1s or dt
  // values would otherwise remain.
  std::fill(row.begin(), row.end(), 0.0);
  row[static_cast<size_t>(ValueIndex(k))] = 1.0;
  // The slope's derivative is dt itself, so at the reference temperature the row reduces to the
  // value's 1.
  if (const auto slope = SlopeIndex(k)) row[static_cast<size_t>(*slope)] = t - referenceTemperature;
}

namespace {

// The names of a list separated by commas, where a comma inside parentheses
// belongs to the name: "I(R,min),pH0" holds two names.
std::vector<std::string_view> SplitNames(std::string_view names) {
  std::vector<std::string_view> pieces;
  // depth counts open parentheses; a stray ')' at depth 0 is ignored instead of going negative.
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == '(')
      ++depth;
    else if (names[i] == ')' && depth > 0)
      --depth;
    else if (names[i] == ',' && depth == 0) {
      pieces.push_back(names.substr(start, i - start));
      start = i + 1;
    }
  }
  // The text after the last comma is always pushed, so an empty string yields one empty name,
  // which then fails as unknown.
  pieces.push_back(names.substr(start));
  return pieces;
}

}  // namespace

ConstantNames ParseConstantNames(std::string_view names) {
  std::array<bool, 4> varies = {true, true, true, true};
  for (const std::string_view piece : SplitNames(names)) {
    const std::string_view name = TrimBlanks(piece);
    bool known = false;
    for (size_t k = 0; k < 4; ++k) {
      // Every caption is compared, with no early exit; naming one parameter twice just clears its
      // flag twice.
      if (EqualIgnoringCase(name, kParameterCaptions[k])) {
        varies[k] = false;
        known = true;
      }
    }
    if (!known) {
      return {std::nullopt, "'" + std::string(name) +
                                "' is not a parameter of the sigmoid; the names are I(R,min), "
                                "I(R,max), pH0 and dpH."};
    }
  }
  // Parameters not named keep true, so every parameter varies unless listed.
  return {varies, {}};
}

}  // namespace kalvory
