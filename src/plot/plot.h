// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "base/surface.h"

namespace kalvory {

inline constexpr Rgb kInitialCurveColor{0, 255, 0};  // the curve of the initial values
inline constexpr Rgb kFitCurveColor{0, 0, 255};      // the curve of the fitted parameters
inline constexpr int kPointWidth = 3;                // pixels
inline constexpr int kCurveWidth = 1;
inline constexpr std::string_view kNoValidDataMessage = "There seems to be no valid data";

// The plot leaves room at the right and bottom edges: the largest x sits at
// 99 % of the width, the smallest y at 97 % of the height.
inline constexpr float kPlotWidthShare = 0.99F;
inline constexpr float kPlotHeightShare = 0.97F;

// False while the window is loading or with fewer than 2 points: then nothing
// is plotted and nothing is said.
bool CanPlot(const FitState& state);

// Computes the extents of the data into PlotXMin..PlotYMax. When x or y has
// no extent, shows kNoValidDataMessage and returns false. A front end without
// a picture runs only this half of GraphData.
bool SetPlotExtents(FitState& state, Dialogs& dialogs);

// SetPlotExtents; when there is no extent the surface stays as it is,
// otherwise the surface is cleared and the points are drawn and, when initial
// values are given (slots 1..NParams), the curve of them. Returns whether it
// drew.
bool GraphData(FitState& state, Surface& surface, const std::optional<ParamVector>& initial,
               Dialogs& dialogs);

// Draws the curve of Params on top, with the extents of the last GraphData
// and the given scale (the plot size taken at start-up).
void GraphFit(const FitState& state, Surface& surface, float plotWidth, float plotHeight,
              Dialogs& dialogs);

}  // namespace kalvory
