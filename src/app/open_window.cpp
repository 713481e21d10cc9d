// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/open_window.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "window/window_entry.h"

namespace kalvory {

namespace {

constexpr int kExitNoWindow = 1;

}  // namespace

int OpenWindow(int argc, char* argv[], const std::string& file, std::function<ReportDate()> clock,
               std::ostream& err) {
  // The program's own file, links resolved: started through a link or from
  // another folder, the module is still the one beside it.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    err << "kalvory: cannot open the window: cannot tell where the program is (/proc/self/exe: "
        << error.message() << ")\n";
    return kExitNoWindow;
  }
  const std::filesystem::path module =
      (program.parent_path() / KALVORY_WINDOW_MODULE).lexically_normal();

  // A module that is not there is the common case (a partial copy of the
  // program); the loader's own message for it would name the path twice.
  if (!std::filesystem::exists(module, error) && !error) {
    err << "kalvory: cannot open the window: its module " << module.native() << " is missing\n";
    return kExitNoWindow;
  }
  // Every symbol is bound now, so that a module that does not fit its
  // libraries fails here with a message rather than once the window runs;
  // nothing of it is made visible to what is loaded after it.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      handle == nullptr
          ? nullptr
          : reinterpret_cast<decltype(&kalvory_window_main)>(dlsym(handle, kWindowEntryName));
  if (entry == nullptr) {
    // The loader's message names the library that failed, which may be one
    // of Qt's rather than the module.
    const char* reason = dlerror();
    err << "kalvory: cannot open the window: its module " << module.native()
        << " does not load: " << (reason != nullptr ? reason : "no entry point") << '\n';
    return kExitNoWindow;
  }
  // The module is never closed: the process ends when the window returns, and
  // closing it first would only run its destructors before Qt's own clean-up
  // at exit, which may still call into it.
  return entry({.argc = argc, .argv = argv, .file = file, .clock = std::move(clock)});
}

}  // namespace kalvory
