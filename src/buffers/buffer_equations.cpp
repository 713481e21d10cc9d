// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffers/buffer_equations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace kalvory {
namespace {

constexpr double kZeroCelsius = 273.15;  // K

// The NBS/NIST conventional values, three decimals, as tabulated
// (testdata/buffers/primary-standards.csv holds the same table for the tests).
constexpr std::array<double, 12> kTemperatures = {0, 5, 10, 15, 20, 25, 30, 35, 37, 40, 45, 50};
constexpr std::array<std::array<double, 12>, 4> kValues = {{
    // potassium hydrogen phthalate 0.05 mol/kg
    {4.000, 3.998, 3.997, 3.998, 4.001, 4.005, 4.011, 4.018, 4.022, 4.027, 4.038, 4.050},
    // KH2PO4 0.025 mol/kg + Na2HPO4 0.025 mol/kg
    {6.984, 6.951, 6.923, 6.900, 6.881, 6.865, 6.853, 6.844, 6.841, 6.838, 6.834, 6.833},
    // sodium tetraborate decahydrate 0.01 mol/kg
    {9.464, 9.395, 9.332, 9.276, 9.225, 9.180, 9.139, 9.102, 9.088, 9.068, 9.038, 9.010},
    // NaHCO3 0.025 mol/kg + Na2CO3 0.025 mol/kg
    {10.317, 10.245, 10.179, 10.118, 10.062, 10.012, 9.966, 9.925, 9.910, 9.889, 9.857, 9.828},
}};

}  // namespace

std::span<const double> PrimaryTableTemperatures() {
  return kTemperatures;
}

std::span<const double> PrimaryTableValues(PrimaryStandard standard) {
  return kValues[static_cast<size_t>(standard)];
}

double InterpolatePrimaryTable(PrimaryStandard standard, double temperature) {
  const std::span<const double> values = PrimaryTableValues(standard);
  const size_t n = kTemperatures.size();
  // The interval [t(i), t(i+1)] that holds T; the last one holds its end.
  const auto above = std::upper_bound(kTemperatures.begin(), kTemperatures.end(), temperature);
  const size_t i = std::min<size_t>(
      static_cast<size_t>(std::max<std::ptrdiff_t>(above - kTemperatures.begin() - 1, 0)), n - 2);
  const size_t first = std::clamp<size_t>(i == 0 ? 0 : i - 1, 0, n - 4);
  // Lagrange's form of the cubic through the four points: the tabulated
  // temperatures are not evenly spaced (35, 37, 40).
  double ph = 0.0;
  for (size_t j = first; j < first + 4; ++j) {
    double weight = 1.0;
    for (size_t k = first; k < first + 4; ++k) {
      if (k != j)
        weight *= (temperature - kTemperatures[k]) / (kTemperatures[j] - kTemperatures[k]);
    }
    ph += weight * values[j];
  }
  return ph;
}

double PhthalateHetzer1977(double temperature) {
  const double t = temperature + kZeroCelsius;
  return 2073.44 / t - 13.3270 + 0.045199 * t - 3.4846e-5 * t * t;
}

double TrisMueller2018(double salinity, double temperature, double molality) {
  const double s = salinity;
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double t = temperature + kZeroCelsius;
  const double lnT = std::log(t);
  const double b = molality;
  return -327.3307 - 2.400270 * s + 8.124630e-2 * s2 - 9.635344e-4 * s3 - 9.103207e-2 * t -
         1.963311e-3 * s * t + 6.430229e-5 * s2 * t - 7.510992e-7 * s3 * t + 56.92797 * lnT +
         5.235889e-1 * s * lnT - 1.7602e-2 * s2 * lnT + 2.082387e-4 * s3 * lnT + 11382.97 / t -
         2.417045 * b + 7.645221e-2 * b * s + 1.122392e-2 * b * t - 3.248381e-4 * b * s * t -
         4.161537 * b * b + 6.143395e-2 * b * b * s;
}

double TrisDelValls1998(double salinity, double temperature) {
  const double s = salinity;
  const double t = temperature + kZeroCelsius;
  return (11911.08 - 18.2499 * s - 0.039336 * s * s) / t - 366.27059 + 0.53993607 * s +
         0.00016329 * s * s + (64.52243 - 0.084041 * s) * std::log(t) - 0.11149858 * t;
}

double AmpDickson2007(double salinity, double temperature) {
  const double s = salinity;
  const double t = temperature + kZeroCelsius;
  return (111.35 + 5.44875 * s) / t + 41.6775 - 0.015683 * s - 6.20815 * std::log(t) -
         std::log10(1.0 - 0.00106 * s);
}

}  // namespace kalvory
