// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "temperature/temperature_fit.h"

namespace kalvory {

// The text of --fit-temperature: the reference temperature; each parameter
// at it and per degree with standard errors ("+-"), or "(constant)"; the
// residual sd, R-squared and degrees of freedom; the joint fit's closing
// message; then each temperature with its points, its own fit and its usable
// range; then the warnings, one a line as for one table.
std::string TemperatureFitText(const TemperatureFit& fit);

}  // namespace kalvory
