#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvory {
namespace {

CommandLineParse Parse(std::vector<std::string_view> args) {
  return ParseCommandLine(args);
}

TEST(ParseCommandLine, ModesAndOptions) {
  EXPECT_EQ(Parse({}).commandLine->mode, CommandLine::Mode::Window);

  const CommandLineParse open = Parse({"table.txt"});
  ASSERT_TRUE(open.commandLine);
  EXPECT_EQ(open.commandLine->mode, CommandLine::Mode::Window);
  EXPECT_EQ(open.commandLine->file, "table.txt");

  const CommandLineParse fit =
      Parse({"--fit", "p01.txt", "--guess", "0.2,2.5,6.5,0.7", "--tolerance", "1e-6", "--max-iters",
             "500", "--report", "out.txt", "--json"});
  ASSERT_TRUE(fit.commandLine) << fit.error;
  const CommandLine& line = *fit.commandLine;
  EXPECT_EQ(line.mode, CommandLine::Mode::Fit);
  EXPECT_EQ(line.file, "p01.txt");
  EXPECT_EQ(line.guess, (std::array<std::string, 4>{"0.2", "2.5", "6.5", "0.7"}));
  EXPECT_EQ(line.tolerance, "1e-6");
  EXPECT_EQ(line.maxIters, "500");
  EXPECT_EQ(line.report, "out.txt");
  EXPECT_TRUE(line.json);

  const CommandLine defaults = *Parse({"--fit", "p01.txt"}).commandLine;
  EXPECT_EQ(defaults.guess, (std::array<std::string, 4>{"0.3", "3.0", "7.0", "0.58"}));
  EXPECT_EQ(defaults.tolerance, "0");
  EXPECT_EQ(defaults.maxIters, "10000");
  EXPECT_FALSE(defaults.report);
  EXPECT_FALSE(defaults.json);

  EXPECT_EQ(Parse({"--help"}).commandLine->mode, CommandLine::Mode::Help);
  EXPECT_EQ(Parse({"--version"}).commandLine->mode, CommandLine::Mode::Version);
}

TEST(ParseCommandLine, RefusesWhatCannotBeUsed) {
  const std::vector<std::vector<std::string_view>> refused = {
      {"--fit"},
      {"--fit", "a.txt", "--guess", "1,2,3"},
      {"--fit", "a.txt", "--frobnicate"},
      {"--json", "a.txt"},
      {"--fit", "a.txt", "b.txt"},
      {"a.txt", "b.txt"},
      {"--fit", "a.txt", "--fit", "b.txt"},
      {"--fit", "a.txt", "--max-iters"},
  };
  for (const auto& args : refused) {
    const CommandLineParse parse = Parse(args);
    EXPECT_FALSE(parse.commandLine) << args.back();
    EXPECT_FALSE(parse.error.empty());
    EXPECT_EQ(parse.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace kalvory
