#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The expected drift figures of drift_test.cpp, computed independently.

Run once with numpy and scipy (Debian's python3-numpy, python3-scipy); the
numbers it prints are pasted into the test, and this script stays beside it
as the record of how they were made. It forms X^T W X with X = [1, t] and
t in days since the first calibration, inverts it with numpy, scales the
slope's variance by the reduced chi-square when that exceeds 1, and takes
Student's t from scipy.
"""

from datetime import datetime, timezone

import numpy as np
from scipy import stats

TIMES = ["2024-01-08T09:15:00", "2024-01-29T14:40:00", "2024-02-19T08:05:00",
         "2024-03-11T16:20:00", "2024-04-02T10:45:00", "2024-04-23T13:30:00"]
# I(R,min), I(R,max), pH0, dpH and their standard errors, one calibration a row.
# I(R,min) scatters more than its standard errors allow (reduced chi-square
# above 1); the others less.
PARAMS = [[0.4213, 3.1304, 6.8051, 0.8459],
          [0.4087, 3.0712, 6.7203, 0.8502],
          [0.4251, 3.0133, 6.6412, 0.8437],
          [0.4039, 2.9587, 6.5488, 0.8514],
          [0.4176, 2.8961, 6.4703, 0.8468],
          [0.4008, 2.8406, 6.3917, 0.8491]]
ERRORS = [[0.0041, 0.0118, 0.0123, 0.0167],
          [0.0039, 0.0124, 0.0131, 0.0158],
          [0.0044, 0.0109, 0.0119, 0.0171],
          [0.0040, 0.0121, 0.0127, 0.0162],
          [0.0042, 0.0115, 0.0124, 0.0165],
          [0.0038, 0.0119, 0.0129, 0.0169]]
NAMES = ["I(R,min)", "I(R,max)", "pH0", "dpH"]


def days(text):
    moment = datetime.fromisoformat(text).replace(tzinfo=timezone.utc)
    first = datetime.fromisoformat(TIMES[0]).replace(tzinfo=timezone.utc)
    return (moment - first).total_seconds() / 86400.0


t = np.array([days(text) for text in TIMES])
X = np.column_stack([np.ones_like(t), t])
n = len(t)
for p, name in enumerate(NAMES):
    y = np.array([row[p] for row in PARAMS])
    se = np.array([row[p] for row in ERRORS])
    W = np.diag(1.0 / se**2)
    cov = np.linalg.inv(X.T @ W @ X)
    intercept, slope = cov @ X.T @ W @ y
    r = y - intercept - slope * t
    reduced = float(r @ W @ r) / (n - 2)
    var = cov[1, 1] * max(1.0, reduced)
    sd = np.sqrt(var)
    q = stats.t.ppf(0.975, n - 2)
    print(f'{name}: per_day {slope!r} se {sd!r} ci [{slope - q * sd!r}, {slope + q * sd!r}] '
          f'reduced_chi2 {reduced!r} at_first {intercept!r}')
    if name == "pH0":
        print(f"days for pH0 to move 0.05 at that rate: {0.05 / abs(slope)!r}")
