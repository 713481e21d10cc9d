// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/buffer_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"

namespace kalvory {
namespace {

// Runs RunBuffer on argument lists and checks its exit status and both streams. RunWith captures
// standard output and errors in string streams and returns them with the status. The tests cover
// text and JSON results, the catalogue listing, the help, and a table of command lines that must
// be refused, each with parts of the expected error sentence.
struct BufferRun {
  // -1 marks a run whose status was never set.
  int status = -1;
  std::string out;
  std::string err;
};

BufferRun RunWith(std::vector<std::string_view> args) {
  std::ostringstream out;
  std::ostringstream err;
  BufferRun run;
  run.status = RunBuffer(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(BufferCommandTest, PrintsThePhWithItsUncertaintyAndSource) {
  const BufferRun text = RunWith({"phosphate", "--temperature", "0"});
  // Only the first line is compared whole; the source line is checked by a part.
  EXPECT_EQ(text.status, kExitDone) << text.err;
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
            "phosphate at 0 \u00B0C: pH 6.9840, u(pH) 0.0040 (k = 1)");
  EXPECT_NE(text.out.find("Source: NBS/NIST"), std::string::npos) << text.out;
  EXPECT_TRUE(text.err.empty());

  // Salinity comes before temperature here, so options are accepted in any order.
  const BufferRun json = RunWith({"tris", "--salinity", "20", "--temperature", "25", "--json"});
  ASSERT_EQ(json.status, kExitDone) << json.err;
  const auto object = nlohmann::json::parse(json.out);
  EXPECT_NEAR(object.at("ph").get<double>(), 8.0703, 5e-5);
  // u is compared exactly while pH gets a tolerance of 5e-5.
  EXPECT_EQ(object.at("u").get<double>(), 0.004);
  EXPECT_NE(object.at("source").get<std::string>().find("(2018)"), std::string::npos);
  EXPECT_EQ(object.at("equation"), "m18");
  EXPECT_EQ(object.at("salinity").get<double>(), 20.0);
  // The keys the command promises come first, in this order.
  EXPECT_EQ(json.out.rfind("{\"ph\":", 0), 0u) << json.out;
  // u must come before source, matching the order the keys were inserted.
  EXPECT_LT(json.out.find("\"u\":"), json.out.find("\"source\":"));

  // A tabulated value prints as tabulated, not at 17 digits.
  const BufferRun table = RunWith({"borax", "--temperature", "25", "--json"});
  EXPECT_EQ(table.out.rfind("{\"ph\":9.18,\"u\":0.0025,", 0), 0u) << table.out;

  // --equation d98 picks the other tris source, whose citation then shows on the Source line.
  const BufferRun other =
      RunWith({"tris", "--temperature", "5", "--salinity", "35", "--equation", "d98"});
  EXPECT_EQ(other.status, kExitDone) << other.err;
  EXPECT_NE(other.out.find("pH 8.7545"), std::string::npos) << other.out;
  EXPECT_NE(other.out.find("DelValls & Dickson (1998)"), std::string::npos) << other.out;
}

TEST(BufferCommandTest, ListsTheCatalogueWithRangesAndSources) {
  const BufferRun list = RunWith({"--list"});
  ASSERT_EQ(list.status, kExitDone) << list.err;
  for (std::string_view part :
       {"phthalate: potassium hydrogen phthalate", "phosphate:", "borax:", "carbonate:", "tris:",
        "amp:", "m18 (default): 5 to 45 \u00B0C, salinity 5 to 40", "d98: 0 to 45 \u00B0C",
        "hetzer1977: 0 to 60 \u00B0C", "(1977)", "(2007)", "tris-d98 = tris by d98"}) {
    // Each part is looked for anywhere in the output, so what lies between parts does not matter.
    EXPECT_NE(list.out.find(part), std::string::npos) << part << "\n" << list.out;
  }
}

struct RefusedCase {
  std::vector<std::string_view> args;
  std::vector<std::string_view> said;
};

// Every refusal exits with 2 and says why, and prints nothing on standard
// output.
TEST(BufferCommandTest, RefusalsExitWithTwoAndSayWhy) {
  // Each case pairs arguments with parts that must appear in the error; an unknown name must be
  // answered with the names known.
  const RefusedCase cases[] = {
      {{"citrate", "--temperature", "25"},
       {"'citrate'", "phthalate, phosphate, borax, carbonate, tris and amp"}},
      {{"phosphate", "--temperature", "55"}, {"from 0 to 50 \u00B0C", "55"}},
      {{"tris", "--temperature", "25"}, {"synthetic seawater", "salinity"}},
      {{"tris", "--temperature", "25", "--salinity", "45"}, {"salinities from 5 to 40"}},
      {{"amp", "--temperature", "50", "--salinity", "35"}, {"from 0 to 45"}},
      {{"phosphate", "--temperature", "25", "--salinity", "35"}, {"pure water"}},
      {{"tris", "--temperature", "25", "--salinity", "35", "--equation", "x"},
       {"'x'", "m18 and d98"}},
      {{"phosphate"}, {"needs --temperature"}},
      {{"--temperature", "25"}, {"needs a buffer's name, or --list"}},
      {{"phosphate", "--temperature", "warm"}, {"--temperature needs a number, not 'warm'"}},
      {{"phosphate", "--temperature", "nan"}, {"needs a number"}},
      {{"phosphate", "--temperature"}, {"--temperature needs a value"}},
      {{"phosphate", "borax", "--temperature", "25"}, {"'borax' is one too many"}},
      {{"--list", "phosphate"}, {"--list takes no buffer's name"}},
      {{"--list", "--temperature", "25"}, {"--list takes no --temperature"}},
      {{"phosphate", "--temperature", "25", "--temperature", "20"}, {"given twice"}},
      {{"phosphate", "--temperature", "25", "--fit", "a.txt"},
       {"--fit cannot be used with buffer"}},
      {{"phosphate", "--temperature", "25", "--colour"}, {"unknown option --colour"}},
  };
  for (const RefusedCase& c : cases) {
    const BufferRun run = RunWith(c.args);
    // The whole error text is printed with any failing check of the case.
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.status, kExitRefused);
    EXPECT_TRUE(run.out.empty()) << run.out;
    for (std::string_view part : c.said) EXPECT_NE(run.err.find(part), std::string::npos) << part;
  }
}

TEST(BufferCommandTest, HelpNamesEveryOption) {
  const BufferRun help = RunWith({"--help"});
  // --help ends with kExitDone, not a refusal, and its usage goes to standard output.
  EXPECT_EQ(help.status, kExitDone);
  for (std::string_view option :
       {"--list", "--temperature", "--salinity", "--equation", "--json"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace kalvory
