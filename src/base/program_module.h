// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvory {

// The program's modules: shared objects that the program opens with dlopen
// only when it needs what one holds (the window with Qt; the PostgreSQL client
// with everything it loads), so that no other call of the program pays for
// loading them. A module lies at a fixed path relative to the program's own
// file, where the install puts it; the build tree has the same layout, so a
// program finds the modules built or installed with it, whatever folder it
// was started from, with no search path involved.

// A module opened, or why not.
struct LoadedModule {
  // The module's entry point; null when it could not be loaded.
  void* entry = nullptr;
  // Then a clause that says why, naming the module's file: "its module
  // /usr/lib/kalvory/modules/kalvory-window.so is missing", "its module ...
  // does not load: REASON", or that the program cannot tell where it is.
  std::string problem;
};

// Opens the module at `path` and finds its entry point `entryName`. Every
// symbol is bound at once, so that a module that does not fit its libraries
// fails here rather than in the middle of its work, and nothing of it is made
// visible to what is loaded after it. A module is never closed: opening it
// again finds the one already loaded.
LoadedModule LoadModule(const std::filesystem::path& path, const char* entryName);

// LoadModule of the program's own module at `fromProgram`, a path relative to
// the folder of the program's file (/proc/self/exe, links resolved).
LoadedModule LoadProgramModule(std::string_view fromProgram, const char* entryName);

}  // namespace kalvory
