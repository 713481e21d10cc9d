// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/recalibrate_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "cli/entry_facts.h"
#include "history/location/named_calibration.h"

namespace kalvory {
namespace {

// The seven options that each take one value. Any other argument starting with a dash is refused,
// except --recalibrate, --json, --help, -h and --version, which the loop handles before this list
// is consulted.
constexpr std::array<std::string_view, 7> kValueOptions = {
    "--mode", "--calibration", "--sensor", "--raw-sd", "--operator", "--note", "--at"};

// What the value of an option that is no number must be, for the messages.
std::string_view ValueNeeded(std::string_view option) {
  // Only options whose value reaches the "starts with --" check land here, so --mode and --raw-sd
  // never do. That leaves --calibration as the case the final "a file name" covers.
  if (option == "--sensor") return "a sensor's name";
  if (option == "--operator") return "a name";
  if (option == "--note") return "a text";
  if (option == "--at") return "a time";
  return "a file name";
}

// For example, Needs("--mode", "two-point, gain or offset", "Gain") gives "--mode needs two-point,
// gain or offset, not 'Gain'".
std::string Needs(std::string_view option, std::string_view what, std::string_view value) {
  return std::string(option) + " needs " + std::string(what) + ", not " + Quoted(value, '\'');
}

}  // namespace

// A plain scan for an element equal to "--recalibrate" anywhere in the list, whatever its position
// or the option before it.
bool AsksToRecalibrate(std::span<const std::string_view> args) {
  return std::ranges::find(args, "--recalibrate") != args.end();
}

// One pass left to right, so options may come before or after --recalibrate and its two operands.
// What must be present (the operands and --mode) is checked only after the loop.
RecalibrateParse ParseRecalibrateArguments(std::span<const std::string_view> args,
                                           const LocalToUtc& localToUtc,
                                           std::optional<UtcTime> now) {
  const auto refuse = [](std::string reason) { return RecalibrateParse{std::nullopt, reason}; };
  RecalibrateRequest request;
  // Set once --recalibrate and its two operands are taken. It refuses a second --recalibrate and,
  // after the loop, a missing one.
  bool named = false;
  std::optional<RecalibrationMode> mode;
  // The value options seen so far. It refuses repeats and later tells whether --operator, --note
  // or --at was given.
  std::vector<std::string_view> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // These return at once, so arguments after them are never checked. Those before them have
    // already been accepted.
    if (arg == "--help" || arg == "-h") return {.help = true};
    if (arg == "--version") return {.version = true};
    if (arg == "--recalibrate") {
      if (named) return refuse("--recalibrate is given twice");
      // Both following arguments must exist and must not start with "--". With {"--recalibrate",
      // "a", "--mode", "gain"}, args[i + 2] is "--mode", so this refuses rather than taking
      // "--mode" as the buffers' table.
      if (i + 2 >= args.size() || args[i + 1].starts_with("--") || args[i + 2].starts_with("--")) {
        return refuse("--recalibrate needs the base calibration and the buffers' table");
      }
      // Both operands are consumed here, so the loop resumes after them.
      request.base = args[++i];
      request.buffers = args[++i];
      named = true;
      continue;
    }
    if (arg == "--json") {
      if (request.json) return refuse("--json is given twice");
      request.json = true;
      continue;
    }
    // An argument that is not a value option. With a dash it is an option of another mode or an
    // unknown one. Without a dash it is a stray operand, such as "c" after "a b".
    if (std::ranges::find(kValueOptions, arg) == kValueOptions.end()) {
      if (arg.starts_with('-')) {
        return refuse(arg == "--fit" || arg == "--read" || arg == "--convert"
                          ? std::string(arg) + " cannot be used with --recalibrate"
                          : "unknown option " + std::string(arg));
      }
      return refuse("--recalibrate takes one base and one buffers' table; " + Quoted(arg, '\'') +
                    " is one too many");
    }
    // Repeats are refused before the value is consumed, so "--mode gain --mode offset" fails on
    // the second --mode.
    if (std::ranges::find(given, arg) != given.end()) {
      return refuse(std::string(arg) + " is given twice");
    }
    given.push_back(arg);
    if (i + 1 >= args.size()) return refuse(std::string(arg) + " needs a value");
    // The value is taken even if it starts with "--". For --mode and --raw-sd their own checks
    // refuse such a value. The other options reach the starts_with check below.
    const std::string_view value = args[++i];
    if (arg == "--mode") {
      mode = ModeFromName(value);
      if (!mode) return refuse(Needs(arg, "two-point, gain or offset", value));
    } else if (arg == "--raw-sd") {
      const std::optional<double> sd = ParseDecimal(value);
      // Comparisons with NaN are false, so the negated test refuses NaN as well as negative
      // numbers.
      if (!sd || !(*sd >= 0.0)) return refuse(Needs(arg, "a number of at least 0", value));
      request.rawSd = sd;
    } else if (value.starts_with("--")) {
      // A value that is itself an option is a forgotten value, never a name.
      return refuse(Needs(arg, ValueNeeded(arg), value));
    } else if (IsEntryFactOption(arg)) {
      // TakeEntryFact stores the value in request.facts or returns a reason, which becomes the
      // refusal unchanged.
      if (auto error = TakeEntryFact(request.facts, arg, value, localToUtc, now))
        return refuse(*error);
    } else if (arg == "--calibration") {
      request.calibration = value;
    } else {
      request.sensor = value;
    }
  }
  // Checked only after the loop, since --recalibrate may come last.
  if (!named) return refuse("--recalibrate needs the base calibration and the buffers' table");
  // The request's TwoPoint default is never used as a fallback: a missing --mode is always
  // refused.
  if (!mode) return refuse("--recalibrate needs --mode two-point, gain or offset");
  // A base from the history keeps the recalibration there without --sensor.
  if (!request.sensor && !NamesHistoryCalibration(request.base)) {
    // Only presence matters here, so the refusal names the first of these three in this fixed
    // order, not the one given first.
    for (const std::string_view option : {"--operator", "--note", "--at"}) {
      if (std::ranges::find(given, option) != given.end()) {
        return refuse(std::string(option) + " needs --sensor ID or a base from the history");
      }
    }
  }
  // The mode is stored only once every check has passed.
  request.mode = *mode;
  return {std::move(request), {}};
}

std::string_view RecalibrateUsageText() {
  return "  kalvory --recalibrate BASE BUFFERS --mode two-point|gain|offset [options]\n"
         "                                   bring a sensor's calibration back with a few\n"
         "                                   buffers (a table of pH and raw value); BASE\n"
         "                                   is a calibration file, history:N or\n"
         "                                   sensor:ID (its latest active calibration)\n"
         "    --calibration OUT.json         write the new calibration file to OUT.json\n"
         "    --sensor ID                    add it to the sensor's history, linked to\n"
         "                                   its base (BASE from the history: always)\n"
         "    --operator NAME, --note TEXT   who made it and a note, kept with it\n"
         "    --at TIME                      when it was made (default: now)\n"
         "    --raw-sd S                     the buffers' raw noise (default: the base's\n"
         "                                   residual sd)\n"
         "    --json                         print the result as one JSON object\n";
}

}  // namespace kalvory
