// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

namespace kalvory {

// The published tables and equations of the buffers' pH, bare: no ranges
// checked (buffer_catalogue.h checks them). Temperatures in °C, salinities
// practical.

// The conventional pH(S) values of the four primary standards at the
// tabulated temperatures (0, 5, ..., 35, 37, 40, 45, 50 °C).
enum class PrimaryStandard { Phthalate, Phosphate, Borax, Carbonate };
std::span<const double> PrimaryTableTemperatures();
std::span<const double> PrimaryTableValues(PrimaryStandard standard);

// A tabulated pH between the tabulated temperatures: the cubic through the
// four tabulated temperatures nearest the interval that holds T (the two on
// either side; at either end of the table the four at that end). It gives
// the tabulated values exactly at their temperatures and is continuous.
// T must lie within the table.
double InterpolatePrimaryTable(PrimaryStandard standard, double temperature);

// Potassium hydrogen phthalate 0.05 mol/kg, Hetzer, Durst, Robinson & Bates
// (1977): pH(S) = 2073.44/T - 13.3270 + 0.045199 T - 3.4846e-5 T², T in K.
double PhthalateHetzer1977(double temperature);

// Equimolal Tris in synthetic seawater, total scale, Müller et al. (2018);
// `molality` is that of Tris, mol/kg-H2O.
double TrisMueller2018(double salinity, double temperature, double molality);

// Equimolal Tris (0.04 mol/kg) in synthetic seawater, total scale, DelValls &
// Dickson (1998).
double TrisDelValls1998(double salinity, double temperature);

// Equimolal AMP in synthetic seawater, total scale, Dickson et al. (2007).
double AmpDickson2007(double salinity, double temperature);

}  // namespace kalvory
