// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/program_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <regex>

#include "base/testing/temp_folder.h"

namespace kalvory {
namespace {

// A shared object that is surely there: the C++ runtime this test runs on.
std::filesystem::path RuntimeLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&std::terminate), &info) == 0) return {};
  return info.dli_fname;
}

// `text` as a regular expression that matches it alone ("libstdc++" holds two
// of the expression's operators).
std::string Literally(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST(ProgramModule, ALoadedModuleGivesItsEntryPoint) {
  const std::filesystem::path runtime = RuntimeLibrary();
  ASSERT_TRUE(runtime.is_absolute()) << runtime;
  const LoadedModule module = LoadModule(runtime, "__cxa_allocate_exception");
  EXPECT_NE(module.entry, nullptr) << module.problem;
  EXPECT_EQ(module.problem, "");
  // Opened again, the same module gives the same entry.
  EXPECT_EQ(LoadModule(runtime, "__cxa_allocate_exception").entry, module.entry);
}

TEST(ProgramModule, AModuleThatCannotBeUsedIsNamedWithTheReason) {
  const testing::TempFolder folder;
  std::filesystem::create_directory(folder.Root() / "folder.so");
  const std::string runtime = RuntimeLibrary().native();
  const struct {
    const char* name;
    std::string path;
    std::string problem;  // a regular expression
  } cases[] = {
      {"missing", folder.Path("kalvory-x.so"),
       "its module " + Literally(folder.Path("kalvory-x.so")) + " is missing"},
      {"empty", folder.File("empty.so", ""),
       "its module " + Literally(folder.Path("empty.so")) +
           " does not load: .*empty\\.so: file too short"},
      // Longer than an ELF header, so that the loader reads one and finds none.
      {"text", folder.File("text.so", std::string(200, 'x') + '\n'),
       "its module " + Literally(folder.Path("text.so")) +
           " does not load: .*text\\.so: invalid ELF header"},
      {"folder", folder.Path("folder.so"),
       "its module " + Literally(folder.Path("folder.so")) + " does not load: .*folder\\.so: .*"},
      {"without_the_entry", runtime,
       "its module " + Literally(runtime) +
           " does not load: .*undefined symbol: kalvory_no_such_entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedModule module = LoadModule(c.path, "kalvory_no_such_entry");
    EXPECT_EQ(module.entry, nullptr);
    EXPECT_TRUE(std::regex_match(module.problem, std::regex(c.problem))) << module.problem;
  }
}

TEST(ProgramModule, TheProgramsModulesLieRelativeToItsOwnFile) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  const LoadedModule module =
      LoadProgramModule("../lib/./kalvory/../kalvory/modules/kalvory-x.so", "kalvory_x_main");
  EXPECT_EQ(module.entry, nullptr);
  EXPECT_EQ(module.problem,
            "its module " + (program.parent_path().parent_path() / "lib/kalvory/modules").native() +
                "/kalvory-x.so is missing");
}

}  // namespace
}  // namespace kalvory
