// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/recalibrate_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/testing/case_name.h"
#include "cli/command_line.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// One table row: a label for the case, the argument list, and either the described request or the
// refusal text.
struct ParseCase {
  std::string name;
  std::vector<std::string_view> args;
  // The request's fields, or the start of the refusal.
  std::string expected;
};

// Flattens a request into one line to compare with the expected text. Unset options print "-", and
// absent facts and json print nothing. rawSd goes through std::to_string, which gives six
// decimals, so 0.012 becomes "0.012000".
std::string Describe(const RecalibrateRequest& r) {
  return r.base + " " + r.buffers + " " + std::string(ModeName(r.mode)) +
         " cal=" + r.calibration.value_or("-") + " sensor=" + r.sensor.value_or("-") +
         " sd=" + (r.rawSd ? std::to_string(*r.rawSd) : "-") + (r.json ? " json" : "") +
         (r.facts.operatorName ? " operator=" + *r.facts.operatorName : "") +
         (r.facts.note ? " note=" + *r.facts.note : "") +
         (r.facts.at ? " at=" + FormatIsoUtc(*r.facts.at) : "");
}

// Local time two hours east of UTC.
std::optional<UtcTime> TwoHoursEast(std::chrono::local_seconds local) {
  // Subtracts two hours from the local time. For example, 2026-05-02T10:00 local becomes
  // 2026-05-02T08:00:00Z, as the who_and_when case expects.
  return UtcTime(local.time_since_epoch() - std::chrono::hours(2));
}

class RecalibrateOptions : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RecalibrateOptions, ReadOrRefuseWithAReason) {
  const ParseCase& c = GetParam();
  // Runs the whole command-line parser rather than ParseRecalibrateArguments. This also checks
  // that the arguments are routed to the recalibrate mode, with TwoHoursEast as the local-to-UTC
  // conversion.
  const CommandLineParse parse = ParseCommandLine(c.args, TwoHoursEast);
  if (parse.commandLine) {
    // ASSERT stops the case here, so a wrong mode never has its recalibrate request described.
    ASSERT_EQ(parse.commandLine->mode, CommandLine::Mode::Recalibrate);
    EXPECT_EQ(Describe(parse.commandLine->recalibrate), c.expected);
  } else {
    // On a refusal the whole error text must equal the expected string.
    EXPECT_EQ(parse.error, c.expected);
  }
}

// The cases cover operands placed after every option, a --raw-sd of exactly 0 accepted, and an
// option mistaken for the missing buffers' table. They also check a value that is itself an
// option, an --at allowed without --sensor because the base is "sensor:S1", and errors from the
// entry facts passed through word for word.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecalibrateOptions,
    ::testing::Values(
        ParseCase{"two_point",
                  {"--recalibrate", "b.json", "buf.txt", "--mode", "two-point"},
                  "b.json buf.txt two-point cal=- sensor=- sd=-"},
        ParseCase{"every_option_before_the_names",
                  {"--mode", "offset", "--json", "--raw-sd", "0.012", "--sensor", "S 1",
                   "--calibration", "new.json", "--recalibrate", "history:3", "buf.txt"},
                  "history:3 buf.txt offset cal=new.json sensor=S 1 sd=0.012000 json"},
        ParseCase{"raw_sd_zero",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--raw-sd", "0"},
                  "a b gain cal=- sensor=- sd=0.000000"},
        ParseCase{"mode_missing",
                  {"--recalibrate", "a", "b"},
                  "--recalibrate needs --mode two-point, gain or offset"},
        ParseCase{"mode_unknown",
                  {"--recalibrate", "a", "b", "--mode", "Gain"},
                  "--mode needs two-point, gain or offset, not 'Gain'"},
        ParseCase{"buffers_missing",
                  {"--mode", "gain", "--recalibrate", "a"},
                  "--recalibrate needs the base calibration and the buffers' table"},
        ParseCase{"buffers_forgotten_before_an_option",
                  {"--recalibrate", "a", "--mode", "gain"},
                  "--recalibrate needs the base calibration and the buffers' table"},
        ParseCase{"an_operand_too_many",
                  {"--recalibrate", "a", "b", "c", "--mode", "gain"},
                  "--recalibrate takes one base and one buffers' table; 'c' is one too many"},
        ParseCase{"raw_sd_negative",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--raw-sd", "-1"},
                  "--raw-sd needs a number of at least 0, not '-1'"},
        ParseCase{"raw_sd_not_a_number",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--raw-sd", "nan"},
                  "--raw-sd needs a number of at least 0, not 'nan'"},
        ParseCase{"sensor_value_forgotten",
                  {"--recalibrate", "a", "b", "--sensor", "--mode", "gain"},
                  "--sensor needs a sensor's name, not '--mode'"},
        ParseCase{"option_twice",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--mode", "offset"},
                  "--mode is given twice"},
        ParseCase{"another_mode",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--fit", "t"},
                  "--fit cannot be used with --recalibrate"},
        // Who and when, as `kalvory history add` reads them: a local time is
        // the front end's.
        ParseCase{"who_and_when",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--sensor", "S1", "--operator",
                   "Ann", "--note", "buffers 4 and 9", "--at", "2026-05-02T10:00"},
                  "a b gain cal=- sensor=S1 sd=- operator=Ann note=buffers 4 and 9 "
                  "at=2026-05-02T08:00:00Z"},
        ParseCase{
            "who_and_when_with_a_base_from_the_history",
            {"--recalibrate", "sensor:S1", "b", "--mode", "gain", "--at", "2026-05-02T00:00Z"},
            "sensor:S1 b gain cal=- sensor=- sd=- at=2026-05-02T00:00:00Z"},
        ParseCase{"when_without_a_history",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--at", "2026-05-02"},
                  "--at needs --sensor ID or a base from the history"},
        ParseCase{
            "a_time_that_is_no_date",
            {"--recalibrate", "a", "b", "--mode", "gain", "--sensor", "S1", "--at", "2026-02-30"},
            "--at: '2026-02-30' is not a date: use ISO 8601 such as 2024-03-05T14:07:00Z, "
            "2024-03-05T15:07+01:00 or "
            "2024-03-05"},
        ParseCase{"an_operator_the_history_refuses",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--sensor", "S1", "--operator",
                   "A\x01nn"},
                  "--operator: the operator's name holds a control character"},
        ParseCase{"unknown_option",
                  {"--recalibrate", "a", "b", "--mode", "gain", "--model", "x"},
                  "unknown option --model"}),
    CaseName());

}  // namespace
}  // namespace kalvory
