// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot.h"

#include <vector>

#include "fit/catalog.h"

namespace kalvory {
namespace {

// Extents start from these, so a minimum is never above 9999999 and a
// maximum never below -9999999.
constexpr double kExtentStart = 9999999.0;

struct Scale {
  double width;   // PW: the largest x lands here
  double height;  // PH: the smallest y lands here
};

double MapX(const FitState& s, const Scale& scale, double x) {
  return scale.width * (x - s.PlotXMin) / (s.PlotXMax - s.PlotXMin);
}

double MapY(const FitState& s, const Scale& scale, double y) {
  return scale.height * (1.0 - (y - s.PlotYMin) / (s.PlotYMax - s.PlotYMin));
}

// The curve through n = NData samples spread evenly over the x range of the
// data. A sample that cannot be drawn is skipped; the next segment then
// starts from the last point drawn.
void DrawCurve(const FitState& s, Surface& surface, const Scale& scale, const ParamVector& p,
               Rgb color, Dialogs& dialogs) {
  const int n = s.NData;
  const Model model = ResolveModel(s);
  std::vector<double> samples(static_cast<size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    const double x = s.PlotXMin + (k - 1) * (s.PlotXMax - s.PlotXMin) / (n - 1);
    samples[static_cast<size_t>(k)] = EvalFunction(model, p, x, dialogs);
  }
  surface.SetDrawWidth(kCurveWidth);
  surface.Dot(0.0, MapY(s, scale, samples[1]), color);
  for (int k = 2; k <= n; ++k) {
    surface.LineTo(scale.width * (k - 1) / (n - 1), MapY(s, scale, samples[static_cast<size_t>(k)]),
                   color);
  }
}

}  // namespace

bool CanPlot(const FitState& state) {
  return !state.Loading && state.NData >= 2;
}

bool SetPlotExtents(FitState& state, Dialogs& dialogs) {
  state.PlotXMin = state.PlotYMin = kExtentStart;
  state.PlotXMax = state.PlotYMax = -kExtentStart;
  for (int i = 1; i <= state.NData; ++i) {
    const double x = state.XData[static_cast<size_t>(i)];
    const double y = state.YData[static_cast<size_t>(i)];
    if (x > state.PlotXMax) state.PlotXMax = x;
    if (x < state.PlotXMin) state.PlotXMin = x;
    if (y > state.PlotYMax) state.PlotYMax = y;
    if (y < state.PlotYMin) state.PlotYMin = y;
  }
  if (state.PlotXMin == state.PlotXMax || state.PlotYMin == state.PlotYMax) {
    dialogs.ShowMessage(kNoValidDataMessage);
    return false;
  }
  return true;
}

bool GraphData(FitState& state, Surface& surface, const std::optional<ParamVector>& initial,
               Dialogs& dialogs) {
  if (!SetPlotExtents(state, dialogs)) return false;
  // Measured afresh at each call, in single precision as the plot size is.
  const Scale scale{kPlotWidthShare * surface.Width(), kPlotHeightShare * surface.Height()};
  surface.Clear();
  surface.SetDrawWidth(kPointWidth);
  for (int i = 1; i <= state.NData; ++i) {
    surface.Dot(MapX(state, scale, state.XData[static_cast<size_t>(i)]),
                MapY(state, scale, state.YData[static_cast<size_t>(i)]));
  }
  if (initial) DrawCurve(state, surface, scale, *initial, kInitialCurveColor, dialogs);
  return true;
}

void GraphFit(const FitState& state, Surface& surface, float plotWidth, float plotHeight,
              Dialogs& dialogs) {
  if (state.NData < 2) return;
  DrawCurve(state, surface, {plotWidth, plotHeight}, state.Params, kFitCurveColor, dialogs);
}

}  // namespace kalvory
