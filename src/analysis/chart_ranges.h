// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "analysis/analysis.h"
#include "analysis/confidence_band.h"

namespace kalvory {

// What the two plots of a fit's details cover: the calibration curve with
// its band, the points, the sigmoid's asymptotes and the usable range; and
// the pH error of each point with its U95 bar.
struct ChartRanges {
  // The pH axis of both plots: the table's pH range and a tenth of it on
  // either side.
  double phFrom = 0.0;
  double phTo = 0.0;
  // The curve and its band at evenly spaced pH values over the pH axis.
  std::vector<BandPoint> band;
  // The raw-value axis: the band, the points and the sigmoid's asymptotes,
  // padded by a twentieth of their spread on either side.
  double rawLow = 0.0;
  double rawHigh = 0.0;
  // The pH-error axis runs from -errorReach to errorReach: 1.1 times the
  // largest error or the reach of nine error bars in ten, whichever is
  // larger. A reading near an asymptote can have a U95 a thousand times the
  // others', and scaling to it would flatten every other bar; its bar runs
  // off the plot's edge, which still says that it is long. 0.011 when
  // nothing has a size.
  double errorReach = 0.0;
};

// The ranges of the plots of an analysis, with the band at `bandPoints` pH
// values (at least 2).
ChartRanges ChartRangesOf(const Analysis& analysis, int bandPoints);

}  // namespace kalvory
