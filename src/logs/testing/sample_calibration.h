// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/ph_reader.h"

namespace kalvory::testing {

// A sensor's sigmoid calibration with statistics and a usable range, made
// by hand: raw values from about 0.43 to 3.12 read as pH, those of pH 5.2 to
// 8.4 within the usable range, beyond 4.0 to 9.5 extrapolated, beyond the
// curve's limits 0.421 and 3.13 unreadable.
Calibration SampleCalibration();

}  // namespace kalvory::testing
