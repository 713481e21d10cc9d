// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/testing/sample_calibration.h"

namespace kalvory::testing {

Calibration SampleCalibration() {
  Calibration c;
  // The term is a function of x with parameters a, b, c, d taken in the order of params;
  // logger_log.cpp's RawAt hard-codes these same four values.
  c.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
  c.params = {0.421, 3.13, 6.805, 0.846};
  c.phMin = 4.0;
  c.phMax = 9.5;
  c.residualSd = 0.0249;
  c.t975 = 2.776;
  c.covariance = Matrix{{3.1e-4, -2.2e-5, 4.0e-5, 1.2e-5},
                        {-2.2e-5, 8.7e-4, 9.1e-5, -3.3e-5},
                        {4.0e-5, 9.1e-5, 1.06e-3, 2.7e-5},
                        {1.2e-5, -3.3e-5, 2.7e-5, 6.1e-4}};
  // The first two numbers give the usable pH range 5.2 to 8.4 that the header describes.
  c.usableRange = UsableRange{5.2, 8.4, 0.1, 0.043};
  return c;
}

}  // namespace kalvory::testing
