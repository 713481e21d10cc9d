// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/program_module.h"

#include <dlfcn.h>

#include <system_error>

namespace kalvory {

LoadedModule LoadModule(const std::filesystem::path& path, const char* entryName) {
  // A module that is not there is the common case (a partial copy of the
  // program); the loader's own message for it would name the path twice.
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    return {nullptr, "its module " + path.native() + " is missing"};
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = handle == nullptr ? nullptr : dlsym(handle, entryName);
  if (entry == nullptr) {
    // The loader's message names the library that failed, which may be one
    // the module needs rather than the module itself.
    const char* reason = dlerror();
    return {nullptr, "its module " + path.native() +
                         " does not load: " + (reason != nullptr ? reason : "no entry point")};
  }
  return {entry, {}};
}

LoadedModule LoadProgramModule(std::string_view fromProgram, const char* entryName) {
  // The program's own file, links resolved: started through a link or from
  // another folder, the module is still the one beside it.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {nullptr, "cannot tell where the program is (/proc/self/exe: " + error.message() + ")"};
  }
  return LoadModule((program.parent_path() / fromProgram).lexically_normal(), entryName);
}

}  // namespace kalvory
