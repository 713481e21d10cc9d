// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tables and fits that the analysis tests share.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "analysis/fitted_calibration.h"
#include "base/fit_state.h"
#include "fit/calibration.h"
#include "fit/model_builder.h"

namespace kalvory::testing {

// The window's start-up initial values, 1-based as the fit takes them.
inline constexpr std::array<double, kSlotsPerTerm + 1> kStartValues = {
    0.0, kStartUpInitialValues[0], kStartUpInitialValues[1], kStartUpInitialValues[2],
    kStartUpInitialValues[3]};

// A path inside the source tree.
std::string SourcePath(const std::string& relative);

// A state with the sigmoid model and the points of a file of two numbers a
// line (the example tables and NIST's table), read without the data-table
// rules, which have tests of their own.
FitState LoadPoints(const std::string& path);

// Points of the sigmoid with parameters a, b, c, d at the given pH values,
// each raw value moved by noise * sin(7.3 k) for point k (from 0).
FitState SigmoidPoints(std::span<const double> ph, double a, double b, double c, double d,
                       double noise);

// Makes the state's model the one catalogue term of that name.
void UseModel(FitState& state, const std::string& termName);

// An example table (examples/NAME.txt) with its fit at the default settings,
// fitted once per test program.
struct FittedTable {
  FitState state;
  CalibrationResult fit;
};
const FittedTable& FittedExample(const std::string& name);

// FittedExample as the fit command's outcome would be kept: analysed, with
// the start-up initial values and the default settings.
FittedCalibration FittedExampleCalibration(const std::string& name);

// Its calibration file, written for the table NAME.txt at 2024-03-05T14:07+01:00
// by version 0.2.0.
std::string FittedExampleFileText(const std::string& name);

// The fit of the state from the initial values with the given settings.
CalibrationResult Fit(const FitState& state, std::span<const double> initial,
                      const CalibrationSettings& settings = {});

}  // namespace kalvory::testing
