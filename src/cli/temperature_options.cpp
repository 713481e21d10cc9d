// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/temperature_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "calibration/temperature_model.h"
#include "cli/entry_facts.h"
#include "cli/mode_arguments.h"

namespace kalvory {
namespace {

// The options of --fit-temperature that take a value, and what the value
// must be.
constexpr std::array<ValueOption, 12> kValueOptions = {{
    {"--fit-temperature", "a file name"},
    {"--calibration", "a file name"},
    {"--reference-temperature", "a temperature in °C"},
    {"--constant", "parameter names such as dpH or I(R,min),dpH"},
    {"--temperature-tolerance", "a number of °C"},
    {"--range-threshold", "a number"},
    {"--columns", "three header names such as T,pH,raw"},
    {"--sensor", "a sensor's name"},
    {"--history", "a file name or a postgresql:// URI"},
    {"--operator", "a name"},
    {"--note", "a text"},
    {"--at", "a time"},
}};

// Options of the other modes, refused by name.
constexpr std::array<std::string_view, 14> kOtherModes = {
    "--fit",       "--read",      "--convert",     "--model",           "--guess",
    "--tolerance", "--max-iters", "--report",      "--out-dir",         "--summary",
    "--jobs",      "--method",    "--temperature", "--with-temperature"};

// --json is the only flag in this list, so TakeFlag can set request_.json without looking at which
// flag arrived.
constexpr std::array<std::string_view, 1> kFlags = {"--json"};

// Collects the arguments that ReadModeArguments passes in, one call per option, flag or operand,
// into request_. Each Take method returns a refusal text or nothing. Finish runs the checks that
// need every option already seen, so it must be called last.
class Reader : public ModeArgumentTaker {
 public:
  // localToUtc_ is kept as a reference, so the LocalToUtc passed in must outlive the Reader.
  Reader(const LocalToUtc& localToUtc, std::optional<UtcTime> now)
      : localToUtc_(localToUtc), now_(now) {}
  std::optional<std::string> TakeValue(std::string_view option, std::string_view value) override;
  std::optional<std::string> TakeFlag(std::string_view flag) override;
  std::optional<std::string> TakeOperand(std::string_view operand) override;
  FitTemperatureParse Finish();

 private:
  // Shared by the numeric options. `lowestAllowed` chooses between "at least lowest" (true) and
  // "above lowest" (false).
  std::optional<std::string> Number(std::string_view option, std::string_view value, double lowest,
                                    bool lowestAllowed, double& into);

  // Starts with FitTemperatureRequest's member defaults, so an option that is not given keeps its
  // default.
  FitTemperatureRequest request_;
  // Records each option and flag seen. Once refuses a repeat, and Finish asks Given about the
  // options that need --sensor.
  GivenOptions given_;
  // request_.table is a plain string, so this flag is what tells whether --fit-temperature's value
  // was taken at all, even an empty one.
  bool tableGiven_ = false;
  const LocalToUtc& localToUtc_;
  std::optional<UtcTime> now_;  // the clock, which an --at may not pass
};

// A finite decimal number ("." as the separator) at least, or above,
// `lowest` (none: any).
std::optional<std::string> Reader::Number(std::string_view option, std::string_view value,
                                          double lowest, bool lowestAllowed, double& into) {
  // Text that is not a number gives no value, and isfinite also refuses an infinite or NaN result,
  // so both end in the same "a number" refusal.
  const std::optional<double> number = ParseDecimal(value);
  if (!number || !std::isfinite(*number)) return Needs(option, "a number", value);
  // Example: with lowest 0 and lowestAllowed false, "0" is refused as "a number above 0" and
  // "0.05" is taken. With lowest 0 and lowestAllowed true, "0" is taken and "-1" is refused.
  if (lowestAllowed ? !(*number >= lowest) : !(*number > lowest)) {
    return Needs(option,
                 std::string(lowestAllowed ? "a number of at least " : "a number above ") +
                     ShortestText(lowest),
                 value);
  }
  // `into` is written only once the value passes, so a refused value leaves the target unchanged
  // here.
  into = *number;
  return std::nullopt;
}

std::optional<std::string> Reader::TakeFlag(std::string_view flag) {
  // Once refuses a second --json, just as it refuses a repeated value option.
  if (auto error = given_.Once(flag)) return error;
  request_.json = true;
  return std::nullopt;
}

std::optional<std::string> Reader::TakeOperand(std::string_view operand) {
  // The table is the value of --fit-temperature itself, so every bare argument is refused.
  return "--fit-temperature takes one table: " + std::string(operand) + " is one too many";
}

std::optional<std::string> Reader::TakeValue(std::string_view option, std::string_view value) {
  // The repeat check runs before any value is looked at, so a repeated option is refused even when
  // its value is valid.
  if (auto error = given_.Once(option)) return error;
  // -HUGE_VAL is negative infinity, and every finite number is at least that, so Number only
  // checks that the value is finite; the range is checked after it.
  constexpr double kAnyNumber = -HUGE_VAL;
  if (option == "--fit-temperature") {
    request_.table = value;
    tableGiven_ = true;
  } else if (option == "--calibration") {
    request_.calibration = value;
  } else if (option == "--reference-temperature") {
    if (auto error = Number(option, value, kAnyNumber, true, request_.model.referenceTemperature)) {
      return error;
    }
    // IsPhysicalTemperature checks the value that Number has already stored in the model.
    if (!IsPhysicalTemperature(request_.model.referenceTemperature)) {
      return Needs(option, "a temperature from " + std::string(kPhysicalTemperatures), value);
    }
  } else if (option == "--temperature-tolerance") {
    // Number refuses negative values with "at least 0"; the next check caps the value at
    // kLargestTemperatureDifference. Both checks are written as negations, so the value is refused
    // unless the comparison holds.
    if (auto error = Number(option, value, 0.0, true, request_.tolerance)) return error;
    if (!(request_.tolerance <= kLargestTemperatureDifference)) {
      return Needs(option,
                   "a number of \u00B0C from 0 to " + ShortestText(kLargestTemperatureDifference),
                   value);
    }
  } else if (option == "--range-threshold") {
    // The threshold must be strictly above 0. Nothing follows in this branch, so Number's result
    // is returned as it is.
    return Number(option, value, 0.0, false, request_.rangeThreshold);
  } else if (option == "--constant") {
    const ConstantNames names = ParseConstantNames(value);
    // ParseConstantNames fills `varies` on success and `error` otherwise.
    if (!names.varies) return "--constant: " + names.error;
    request_.model.varies = *names.varies;
  } else if (option == "--columns") {
    // Example: "T, pH ,raw" gives three names, trimmed to "T", "pH" and "raw". "T,,raw" is refused
    // because the middle name trims to empty, and "T,pH" is refused by the count.
    const std::vector<std::string_view> names = SplitAt(value, ",");
    if (names.size() != 3 || std::ranges::any_of(names, [](std::string_view name) {
          return TrimSpaces(name).empty();
        })) {
      return Needs(option, "three header names separated by commas (temperature, pH, raw)", value);
    }
    request_.columns =
        TemperatureColumnNames{std::string(TrimSpaces(names[0])), std::string(TrimSpaces(names[1])),
                               std::string(TrimSpaces(names[2]))};
  } else if (option == "--sensor") {
    request_.sensor = value;
  } else if (option == "--history") {
    request_.history = value;
  } else if (IsEntryFactOption(option)) {
    // The three fields are copied into EntryFacts, updated by TakeEntryFact, then moved back.
    // request_ therefore keeps whatever TakeEntryFact left, whether or not it refused.
    EntryFacts facts{request_.operatorName, request_.note, request_.at};
    const std::optional<std::string> refused =
        TakeEntryFact(facts, option, value, localToUtc_, now_);
    request_.operatorName = std::move(facts.operatorName);
    request_.note = std::move(facts.note);
    request_.at = facts.at;
    return refused;
  }
  return std::nullopt;
}

FitTemperatureParse Reader::Finish() {
  // The missing table is reported before the --sensor check.
  if (!tableGiven_) return {std::nullopt, "--fit-temperature needs a file name"};
  if (!request_.sensor) {
    // Only the first given option in this order is named. Example: "--note x --at T" without
    // --sensor gives "--note needs --sensor ID".
    for (const std::string_view option : {"--history", "--operator", "--note", "--at"}) {
      if (given_.Given(option)) {
        return {std::nullopt, std::string(option) + " needs --sensor ID"};
      }
    }
  }
  // request_ is moved out, so Finish is meant to be called once.
  return {std::move(request_), {}};
}

}  // namespace

bool AsksToFitTemperature(std::span<const std::string_view> args) {
  // This matches the text anywhere in the arguments, including where it is the value of another
  // option.
  return std::ranges::find(args, "--fit-temperature") != args.end();
}

FitTemperatureParse ParseFitTemperatureArguments(std::span<const std::string_view> args,
                                                 const LocalToUtc& localToUtc,
                                                 std::optional<UtcTime> now) {
  Reader reader(localToUtc, now);
  const ModeArgumentsRead read = ReadModeArguments(args,
                                                   {.mode = "--fit-temperature",
                                                    .valueOptions = kValueOptions,
                                                    .flags = kFlags,
                                                    .otherModes = kOtherModes,
                                                    .needs = Needs},
                                                   reader);
  // Help is checked before version and refusal. Finish is not run on these three paths, so --help
  // without a table still returns help.
  if (read.help) return {.help = true};
  if (read.version) return {.version = true};
  if (read.refusal) return {std::nullopt, *read.refusal};
  return reader.Finish();
}

// These defaults are plain text and are not read from FitTemperatureRequest's initializers; a
// default changed there must be changed here too.
std::string_view FitTemperatureUsageText() {
  return "  kalvory --fit-temperature FILE [options]\n"
         "                                   calibrate over several temperatures: each\n"
         "                                   parameter a straight line in T (columns\n"
         "                                   temperature, pH and raw, in any order)\n"
         "    --reference-temperature T      the lines' reference, in °C (default 25)\n"
         "    --constant NAMES               hold these parameters constant in T, such\n"
         "                                   as dpH or I(R,min),dpH\n"
         "    --temperature-tolerance D      a gap above D °C starts a new temperature\n"
         "                                   (default 0.5)\n"
         "    --range-threshold U            largest U95 (pH) in a usable range\n"
         "                                   (default 0.1)\n"
         "    --columns T,PH,RAW             the header names of the three columns\n"
         "    --calibration OUT.json         also write the calibration file\n"
         "    --json                         print the result as one JSON object\n"
         "    --sensor ID                    keep the calibration in the sensor's history\n"
         "                                   (with --history, --operator, --note, and\n"
         "                                   --at TIME when it was made)\n";
}

}  // namespace kalvory
