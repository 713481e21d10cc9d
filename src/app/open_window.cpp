// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/open_window.h"

#include <utility>

#include "base/program_module.h"
#include "window/window_entry.h"

namespace kalvory {

namespace {

constexpr int kExitNoWindow = 1;

}  // namespace

int OpenWindow(int argc, char* argv[], const std::string& file, std::function<ReportDate()> clock,
               std::ostream& err) {
  const LoadedModule module = LoadProgramModule(KALVORY_WINDOW_MODULE, kWindowEntryName);
  if (module.entry == nullptr) {
    err << "kalvory: cannot open the window: " << module.problem << '\n';
    return kExitNoWindow;
  }
  // The module is never closed: the process ends when the window returns, and
  // closing it first would only run its destructors before Qt's own clean-up
  // at exit, which may still call into it.
  const auto entry = reinterpret_cast<decltype(&kalvory_window_main)>(module.entry);
  return entry({.argc = argc, .argv = argv, .file = file, .clock = std::move(clock)});
}

}  // namespace kalvory
