// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/fitted_calibration.h"
#include "temperature/temperature_fit.h"
#include "temperature/temperature_table.h"

namespace kalvory {

// A temperature calibration as JSON: the command line's --json output and the
// parts of its calibration file. Numbers that are not finite, and values the
// fit has none of, are null.

// The command line's object: reference_temperature, params and
// standard_errors (each caption -> {value, per_degree}, or {value} for a
// parameter held constant; standard_errors null without statistics),
// covariance {order, matrix} (null without), residual_sd, t_975, dof,
// r_squared, sum_of_squares, points, temperature_range {min, max},
// iterations, evaluations, message, groups (TemperatureGroupsJson) and
// warnings [{code, message}].
nlohmann::ordered_json TemperatureFitJson(const TemperatureFit& fit);

// Each group: temperature, points, ph_range {min, max}, its own params and
// standard_errors (caption -> number, or null), usable_range {from, to,
// threshold, best_u95} (or null) and the message of its own fit.
nlohmann::ordered_json TemperatureGroupsJson(const TemperatureFit& fit);

// The calibration file's text (version 2, kind "temperature") of a fit of
// `table`: the calibration (TemperatureCalibrationOf), its analysis
// (residual_sd, t_975, dof, r_squared, sum_of_squares, condition,
// standard_errors and ci95 in the joint order, warnings), the groups, the
// fit's run and every point of the table.
std::string TemperatureCalibrationFileTextOf(const TemperatureFit& fit,
                                             const TemperatureTable& table,
                                             const CalibrationFileFacts& facts);

// Writes that file to `path` atomically. Returns why it could not, or
// nothing.
std::optional<std::string> WriteTemperatureCalibrationFile(const std::string& path,
                                                           const TemperatureFit& fit,
                                                           const TemperatureTable& table,
                                                           const CalibrationFileFacts& facts);

}  // namespace kalvory
