// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the window's module. Everything else in the module, the
// core it links included, is hidden (the build's default visibility), so the
// module's copy of the core never meets the program's.
#include "window/run_window.h"
#include "window/window_entry.h"

extern "C" __attribute__((visibility("default"))) int kalvory_window_main(
    const kalvory::WindowLaunch& launch) {
  return kalvory::RunWindow(launch.argc, launch.argv, launch.file, launch.clock);
}
