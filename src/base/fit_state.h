// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kalvory {

class Surface;

// Capacities of the shared state. Data, parameter and term arrays are used
// from index 1: slot 0 exists and stays unused. The catalogue arrays are
// indexed from 0 by catalogue index, which is the position in the model list.
inline constexpr int kCatalogCapacity = 101;
inline constexpr int kMaxTerms = 4;
inline constexpr int kMaxParams = 20;

// A parameter vector: slots 1..NParams are used.
using ParamVector = std::array<double, kMaxParams + 1>;

// The crossings between a ParamVector and the same parameters in model order
// (index 0 for parameter 1), as results and files hold them: the first
// `count` parameters of slots 1..count, and a vector with them in those slots
// (at most kMaxParams are taken).
inline std::vector<double> ModelOrder(const ParamVector& params, size_t count) {
  return {params.begin() + 1, params.begin() + 1 + std::min<size_t>(count, kMaxParams)};
}
inline ParamVector SlotOrder(std::span<const double> modelOrder) {
  ParamVector params{};
  std::copy_n(modelOrder.begin(), std::min<size_t>(modelOrder.size(), kMaxParams),
              params.begin() + 1);
  return params;
}

// The program-wide record of shared state. One instance lives for the whole
// run, owned by the window; it starts zero-filled.
struct FitState {
  int32_t NParams = 0;             // parameters of the current model
  int32_t NTerms = 0;              // catalogue terms summed in the model
  int32_t NData = 0;               // data points
  std::vector<double> XData{0.0};  // x (pH) of each point, 1..NData
  std::vector<double> YData{0.0};  // y (raw value) of each point, 1..NData
  ParamVector Params{};            // the last fitted vector, 1..NParams
  std::array<int32_t, kCatalogCapacity> CatalogParamCount{};
  std::array<std::string, kCatalogCapacity> CatalogMarkup{};
  int32_t CatalogCount = 0;
  std::string EquationText;  // "y = " followed by the terms' markups
  double PlotYMin = 0.0;
  double PlotYMax = 0.0;
  double PlotXMin = 0.0;
  double PlotXMax = 0.0;
  bool Loading = false;                               // set during the first steps of start-up
  std::array<std::string, kMaxTerms + 1> TermName{};  // 1..NTerms
  std::array<int32_t, kMaxTerms + 1> TermStart{};     // 1..NTerms, index into a ParamVector
  Surface* EquationPicture = nullptr;                 // not owned: the equation area
};

// The number of parameters of catalogue entry `catalogIndex` (0-based, as the
// window's term lists number them).
inline int32_t CatalogParamCount(const FitState& state, int catalogIndex) {
  return state.CatalogParamCount[static_cast<size_t>(catalogIndex)];
}

}  // namespace kalvory
