// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "report/report.h"

namespace kalvory {

// Loads the window's module and runs the window until it is closed, returning
// the application's exit code; with a file named, the window loads it as File
// > Open would. Qt is loaded here, with the module, and nowhere else. The
// module is one of the program's own (base/program_module.h), found relative
// to the program's file. When the module cannot be loaded, `err` gets one line
// that names it and the reason, and the result is 1.
int OpenWindow(int argc, char* argv[], const std::string& file, std::function<ReportDate()> clock,
               std::ostream& err);

}  // namespace kalvory
