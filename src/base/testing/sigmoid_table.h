// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "base/fit_state.h"

namespace kalvory::testing {

// A pH sensor's calibration curve for tests and benchmarks that fit: the
// sigmoid with I(R,min) 0.312, I(R,max) 2.941, pH0 7.083 and dpH 0.587.
inline constexpr std::array<double, 4> kSigmoidTruth = {0.312, 2.941, 7.083, 0.587};

// The raw value of the curve at a pH.
double SigmoidRawValue(double pH);

struct Point {
  double x;  // pH
  double y;  // raw value
};

// `count` points of the curve (at least 2) at pH values spread evenly from 3
// to 11; point i (from 0) has its raw value raised by noise * sin(7.3 i).
std::vector<Point> SigmoidTable(int count, double noise = 0.0);

// The points of a file of two numbers a line, pH and raw value (the example
// tables, NIST's table), read without the data-table rules, which have tests
// of their own. Throws std::runtime_error when the file cannot be read.
std::vector<Point> ReadPoints(const std::string& path);

// Appends the points to the data of the state, after its NData points.
void AddPoints(FitState& state, std::span<const Point> points);

}  // namespace kalvory::testing
