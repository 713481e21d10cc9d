// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/testing/case_name.h"
#include "cli/command_line.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Every field of a request, one a line, so that a difference names it.
std::string Describe(const ConvertRequest& r) {
  // Compared as one text rather than field by field, so a failing EXPECT_EQ shows the differing
  // line with its field's name.
  const LogSettings& s = r.settings;
  // A set value is shown in brackets, so an empty string prints as "[]" and stays distinct from
  // "none".
  const auto text = [](const std::optional<std::string>& value) {
    return value ? "[" + *value + "]" : std::string("none");
  };
  // The offset is printed as its count of minutes, so -05:00 shows as -300; any onBadRow other
  // than Skip prints "stop", and delimiter prints "none" when not set.
  std::string d =
      "cal " + r.calibration + "\nlog " + r.log + "\nout " + text(r.out) + "\njson " +
      std::to_string(r.json) + "\ndelimiter " +
      (s.delimiter ? std::string(1, *s.delimiter) : "none") + "\ncomma " +
      std::to_string(s.decimalComma) + "\nskip " + std::to_string(s.skipLines) + "\nheader " +
      std::to_string(s.header) + "\ntime " + text(s.timeColumn) + "\nraw " + text(s.rawColumn) +
      "\ntemperature " + text(s.temperatureColumn) + "\nformat [" + s.timeFormat + "]\noffset " +
      (s.placement.utcOffset ? std::to_string(s.placement.utcOffset->count()) : "none") +
      "\nzone " + text(r.timeZone) + "\nfrom " + text(s.from) + "\nto " + text(s.to) + "\nbad " +
      (s.onBadRow == LogSettings::BadRows::Skip ? "skip" : "stop") + "\n";
  return d;
}

// One case for the parameterized test; CaseName makes name the test's name, so it must be a valid
// identifier and unique.
struct OptionsCase {
  std::string name;
  std::vector<std::string_view> args;
  std::function<void(ConvertRequest&)> change;  // from the request of "--convert c.json log.csv"
};

class ConvertOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// Goes through ParseCommandLine, the whole command line, so each case also checks that the
// arguments select the Convert mode.
TEST_P(ConvertOptionsTest, ReadsEveryOption) {
  const OptionsCase& c = GetParam();
  const CommandLineParse parse = ParseCommandLine(c.args);
  ASSERT_TRUE(parse.commandLine) << parse.error;
  ASSERT_EQ(parse.commandLine->mode, CommandLine::Mode::Convert);
  // The request of the shortest command line, "--convert c.json log.csv"; each case's change adds
  // only what its extra options set.
  ConvertRequest expected{.calibration = "c.json", .log = "log.csv"};
  c.change(expected);
  // Both sides go through Describe so a mismatch names the field.
  EXPECT_EQ(Describe(parse.commandLine->convert), Describe(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertOptionsTest,
    ::testing::Values(
        OptionsCase{"defaults", {"--convert", "c.json", "log.csv"}, [](ConvertRequest&) {}},
        OptionsCase{"log_before_the_option",
                    {"log.csv", "--json", "--convert", "c.json"},
                    [](ConvertRequest& r) { r.json = true; }},
        OptionsCase{
            "standard_input", {"--convert", "c.json", "-"}, [](ConvertRequest& r) { r.log = "-"; }},
        OptionsCase{"every_option",
                    {"--convert",
                     "c.json",
                     "log.csv",
                     "--out",
                     "o.csv",
                     "--time",
                     "Date Time",
                     "--raw",
                     "3",
                     "--temperature",
                     "Temp",
                     "--skip-lines",
                     "2",
                     "--no-header",
                     "--delimiter",
                     ";",
                     "--decimal-comma",
                     "--time-format",
                     "%m/%d/%y %H:%M",
                     "--utc-offset",
                     "-05:00",
                     "--from",
                     "2026-03-14",
                     "--to",
                     "03/20/26 12:00",
                     "--on-bad-row",
                     "skip"},
                    [](ConvertRequest& r) {
                      // Each assignment matches one option of the case's arguments, in order.
                      r.out = "o.csv";
                      LogSettings& s = r.settings;
                      s.timeColumn = "Date Time";
                      s.rawColumn = "3";
                      s.temperatureColumn = "Temp";
                      s.skipLines = 2;
                      s.header = false;
                      s.delimiter = ';';
                      s.decimalComma = true;
                      s.timeFormat = "%m/%d/%y %H:%M";
                      // "-05:00" is read as -5 * 60 = -300 minutes.
                      s.placement.utcOffset = std::chrono::minutes{-300};
                      s.from = "2026-03-14";
                      s.to = "03/20/26 12:00";
                      // "skip" of --on-bad-row; the tab_and_zone case gives "stop" and leaves the
                      // default, so stop needs no change there.
                      s.onBadRow = LogSettings::BadRows::Skip;
                    }},
        OptionsCase{"tab_and_zone",
                    {"--convert", "c.json", "log.csv", "--delimiter", "tab", "--time-zone",
                     "Europe/Berlin", "--on-bad-row", "stop"},
                    [](ConvertRequest& r) {
                      // The word "tab" becomes the tab character itself.
                      r.settings.delimiter = '\t';
                      r.timeZone = "Europe/Berlin";
                    }},
        OptionsCase{
            "offset_forms",
            {"--convert", "c.json", "log.csv", "--utc-offset", "+0530"},
            [](ConvertRequest& r) { r.settings.placement.utcOffset = std::chrono::minutes{330}; }}),
    CaseName{});

// error is the exact text ParseCommandLine must give, matched in full.
struct RefusedCase {
  std::string name;
  std::vector<std::string_view> args;
  std::string error;
};

class ConvertOptionsRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// A refusal gives no command line and a one-line reason; both are checked for each case.
TEST_P(ConvertOptionsRefusedTest, SaysWhy) {
  const RefusedCase& c = GetParam();
  const CommandLineParse parse = ParseCommandLine(c.args);
  EXPECT_FALSE(parse.commandLine);
  EXPECT_EQ(parse.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertOptionsRefusedTest,
    ::testing::Values(
        RefusedCase{"no_log",
                    {"--convert", "c.json"},
                    "--convert needs a calibration file and a log: kalvory --convert CAL.json "
                    "LOG.csv (- for standard input)"},
        RefusedCase{"two_logs",
                    {"--convert", "c.json", "a.csv", "b.csv"},
                    "only one log can be given: b.csv"},
        RefusedCase{"no_calibration", {"--convert"}, "--convert needs a value"},
        RefusedCase{"forgotten_value",
                    {"--convert", "c.json", "l.csv", "--raw", "--json"},
                    "--raw needs a column's name or number, not '--json'"},
        RefusedCase{"twice",
                    {"--convert", "c.json", "l.csv", "--raw", "2", "--raw", "3"},
                    "--raw is given twice"},
        RefusedCase{"skip_lines_not_whole",
                    {"--convert", "c.json", "l.csv", "--skip-lines", "2.5"},
                    "--skip-lines needs a whole number from 0 to 1000000000, not '2.5'"},
        RefusedCase{"delimiter_of_two",
                    {"--convert", "c.json", "l.csv", "--delimiter", ";;"},
                    "--delimiter needs one character, or tab, not ';;'"},
        RefusedCase{"offset_without_sign",
                    {"--convert", "c.json", "l.csv", "--utc-offset", "5"},
                    "--utc-offset needs an offset from UTC such as +01:00 or -05:00, not '5'"},
        RefusedCase{"offset_and_zone",
                    {"--convert", "c.json", "l.csv", "--utc-offset", "+01:00", "--time-zone",
                     "Europe/Berlin"},
                    "--utc-offset and --time-zone cannot be given together"},
        RefusedCase{"bad_row_policy",
                    {"--convert", "c.json", "l.csv", "--on-bad-row", "ignore"},
                    "--on-bad-row needs stop or skip, not 'ignore'"},
        RefusedCase{"format_without_fields",
                    {"--convert", "c.json", "l.csv", "--time-format", "mm/dd/yy"},
                    "--time-format needs a pattern with % fields such as %m/%d/%y %H:%M, not "
                    "'mm/dd/yy'"},
        RefusedCase{"option_of_a_fit",
                    {"--convert", "c.json", "l.csv", "--model", "x"},
                    "--model cannot be used with --convert"},
        RefusedCase{"read_together",
                    {"--read", "c.json", "--convert", "c.json", "l.csv"},
                    "--read cannot be used with --convert"},
        RefusedCase{"unknown",
                    {"--convert", "c.json", "l.csv", "--timezone", "UTC"},
                    "unknown option --timezone"}),
    CaseName{});

// Help and version win over arguments that would be refused on their own: "--convert c --help" has
// no log, and "--version --convert" gives --convert no value.
TEST(ConvertOptions, HelpAndVersionWin) {
  EXPECT_EQ(
      ParseCommandLine(std::vector<std::string_view>{"--convert", "c", "--help"}).commandLine->mode,
      CommandLine::Mode::Help);
  EXPECT_EQ(
      ParseCommandLine(std::vector<std::string_view>{"--version", "--convert"}).commandLine->mode,
      CommandLine::Mode::Version);
  // Usage must name every option of --convert, with the value placeholders for the first few.
  const std::string usage = UsageText();
  for (std::string_view option :
       {"--convert CAL.json LOG", "--out", "--time COL", "--raw COL", "--temperature COL",
        "--skip-lines", "--no-header", "--delimiter", "--decimal-comma", "--time-format",
        "--utc-offset", "--time-zone", "--from", "--to", "--on-bad-row"}) {
    // Streams the missing option, so a failure names it.
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace kalvory
