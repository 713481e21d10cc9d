// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "logs/log_settings.h"

namespace kalvory::testing {

// A deployment's log as a data logger writes it, read by SampleCalibration
// as a pH near 7.8 with a daily swing, a slow drift and a few days of rain
// that bring it down: two instrument lines, a quoted header with the UTC
// offset in the time column's name, local US stamps ("03/14/26 15:20") five
// minutes apart from 14 March 2026, the raw signal, the temperature in °C
// (a season and a daily swing), and now and then an event row without a
// value ("Host Connected"). The same text for the same `rows`.
std::string LoggerLog(int rows);

// The settings that convert it.
LogSettings LoggerLogSettings();

}  // namespace kalvory::testing
