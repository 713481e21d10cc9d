// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>

#include "analysis/analysis.h"

namespace kalvory {

// The "analysis" object of the command line's JSON output and of the
// calibration file: dof, residual_sd, r_squared, adjusted_r_squared, t_975,
// standard_errors, ci95, covariance, correlation, condition, usable_range
// {from, to, threshold, best_u95}, refined {params, sum_of_squares, start},
// warnings [{code, message}] and data [{ph, raw, fitted, residual, ph_read,
// ph_error, u95}]; null where a value is undefined.
nlohmann::ordered_json AnalysisJson(const Analysis& analysis);

}  // namespace kalvory
