// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/temperature_calibration_window.h"
