// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "calibration/curve.h"
#include "calibration/ph_reader.h"

namespace kalvory {

// The grid of the usable range: from the table's lowest pH in steps of
// 0.01 pH up to its highest.
inline constexpr double kUsableRangeGridStep = 0.01;
// A table spanning more than 10,000 pH units is no pH table; its grid is not
// searched, so that such a table cannot freeze the program.
inline constexpr int kMaxUsableRangeGridSteps = 1000000;

// On the grid over [phMin, phMax], the contiguous run of grid points x whose
// reading of f(x) has a U95 within the threshold and that holds the point of
// least U95 (the first of equal ones). None when that point's U95 exceeds the
// threshold, or when no point has a U95.
std::optional<UsableRange> FindUsableRange(const Curve& curve, const ParamVector& params,
                                           const PhReader& reader, double phMin, double phMax,
                                           double threshold);

}  // namespace kalvory
