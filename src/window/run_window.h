// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "report/report.h"

namespace kalvory {

// Runs the calibration window until it is closed and returns the
// application's exit code. With a file named, the window loads it as File >
// Open would once it is shown. The clock gives the moment of a report.
int RunWindow(int argc, char* argv[], const std::string& file, std::function<ReportDate()> clock);

}  // namespace kalvory
