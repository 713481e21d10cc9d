// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "report/report.h"

// What the program and the window's module agree on. The module holds the
// window and everything it needs of Qt, and the program opens it only when the
// window opens, so that the command line loads no Qt at all. Both come from one
// build with one compiler and one standard library, so C++ types may cross;
// the entry point has C linkage only so that it can be looked up by a plain
// name.

namespace kalvory {

// The window's start: the command line for the application object, the file
// to load as File > Open would (empty for none) and the program's one clock.
struct WindowLaunch {
  int argc = 0;
  char** argv = nullptr;
  std::string file;
  std::function<ReportDate()> clock;
};

// The name the program looks the entry point up by.
inline constexpr char kWindowEntryName[] = "kalvory_window_main";

}  // namespace kalvory

// The module's one visible symbol: runs the window until it is closed and
// returns the application's exit code.
extern "C" int kalvory_window_main(const kalvory::WindowLaunch& launch);
