// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/history_arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"

namespace kalvory {
namespace {

using Action = HistoryCommand::Action;

// valueNeeded is the phrase used when a value is missing or starts with "--", such as "--sensor
// needs a sensor's name"; an empty one marks a switch that takes no value.
struct OptionSpec {
  std::string_view name;
  std::string_view valueNeeded;  // empty for a switch
};

// Every option any history command knows. Which command may take which option is listed in
// Actions(); an argument starting with '-' that is not in this table is refused as unknown.
constexpr std::array<OptionSpec, 12> kOptions = {{
    {"--history", "a file name or a postgresql:// URI"},
    {"--sensor", "a sensor's name"},
    {"--operator", "a name"},
    {"--note", "a text"},
    {"--at", "a time"},
    {"--reason", "a text"},
    {"--max-drift", "a number"},
    {"--interval", "a number of days"},
    {"--tolerance", "a number"},
    {"--now", "a time"},
    {"--json", ""},
    {"--csv", ""},
}};

// A command: its options besides --history, the operands it takes and how
// its use is written, for the messages.
struct ActionSyntax {
  std::string_view name;
  Action action;
  std::vector<std::string_view> options;
  // The exact number of operands the command needs; TakeOperands refuses any other count with the
  // usage line.
  size_t operands;
  std::string_view usage;
};

// A function-local static built on first use, because an array of vectors cannot be constexpr like
// kOptions.
const std::array<ActionSyntax, 8>& Actions() {
  static const std::array<ActionSyntax, 8> actions = {{
      {"add",
       Action::Add,
       {"--sensor", "--operator", "--note", "--at"},
       1,
       "history add CAL.json --sensor ID [--operator NAME] [--note TEXT] [--at TIME]"},
      {"list",
       Action::List,
       {"--sensor", "--json", "--csv"},
       0,
       "history list [--sensor ID] [--json | --csv]"},
      {"show", Action::Show, {"--json"}, 1, "history show N [--json]"},
      {"export", Action::Export, {}, 2, "history export N OUT.json"},
      {"latest", Action::Latest, {"--sensor"}, 1, "history latest --sensor ID OUT.json"},
      {"retire", Action::Retire, {"--reason"}, 1, "history retire N --reason TEXT"},
      {"sensors", Action::Sensors, {}, 0, "history sensors"},
      {"drift",
       Action::Drift,
       {"--sensor", "--max-drift", "--interval", "--tolerance", "--now", "--json"},
       0,
       "history drift --sensor ID [--max-drift R] [--interval DAYS] [--tolerance P] [--now TIME] "
       "[--json]"},
  }};
  return actions;
}

// A whole positive number without sign or blanks.
std::optional<EntryId> ParseEntryNumber(std::string_view text) {
  // The digit check turns away "+3", "-3" and " 3", which from_chars alone might accept or partly
  // read.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  EntryId id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // A number too large for EntryId fails with result_out_of_range; "0" and "000" pass the digit
  // check but fail id < 1.
  if (error != std::errc() || end != text.data() + text.size() || id < 1) return std::nullopt;
  return id;
}

// Reads one option's value into the command; an error when it cannot be used.
std::optional<std::string> TakeValue(HistoryCommand& command, std::string_view option,
                                     std::string_view value, const LocalToUtc& localToUtc,
                                     UtcTime now) {
  // --at is read as an entry time, which also gets the clock; any other time option is read as a
  // plain ISO 8601 time.
  const auto time = [&](std::optional<UtcTime>& into) -> std::optional<std::string> {
    const TimeParse parse =
        option == "--at" ? ParseEntryTime(value, localToUtc, now) : ParseIsoTime(value, localToUtc);
    if (!parse.time) return std::string(option) + ": " + parse.error;
    into = parse.time;
    return std::nullopt;
  };
  // A finite number, above 0 or at least 0, and at most `highest`.
  const auto number = [&](double& into, bool zeroAllowed,
                          double highest) -> std::optional<std::string> {
    const std::optional<double> read = ParseDecimal(value);
    // The tests are written as negations, so a NaN fails every one of them. For example
    // "--interval 0" is refused because zero is not allowed there.
    if (!read || !(zeroAllowed ? *read >= 0.0 : *read > 0.0) || !(*read <= highest)) {
      return std::string(option) + " needs a number " +
             (zeroAllowed ? "of at least 0" : "above 0") +
             (std::isfinite(highest) ? " and at most " + std::to_string(static_cast<int>(highest))
                                     : "") +
             ", not " + Quoted(Excerpt(value), '\'');
    }
    into = *read;
    return std::nullopt;
  };
  // These three only store the value and then fall through to the closing return, since none of
  // them matches a later test.
  if (option == "--history") command.history = value;
  if (option == "--sensor") command.sensor = value;
  if (option == "--reason") command.reason = value;
  // --operator, --note and --at are handled by the shared entry-fact code, which also parses the
  // time.
  if (IsEntryFactOption(option)) {
    return TakeEntryFact(command.facts, option, value, localToUtc, now);
  }
  if (option == "--now") return time(command.now);
  if (option == "--max-drift") return number(command.maxDriftPerDay, true, HUGE_VAL);
  if (option == "--interval") return number(command.intervalDays, false, kMaxIntervalDays);
  if (option == "--tolerance") return number(command.tolerance, false, HUGE_VAL);
  return std::nullopt;
}

// Reads the operands into the command.
std::optional<std::string> TakeOperands(HistoryCommand& command, const ActionSyntax& syntax,
                                        const std::vector<std::string_view>& operands) {
  // A wrong operand count gives the whole usage line, not a reason for each operand.
  if (operands.size() != syntax.operands) {
    return "usage: kalvory " + std::string(syntax.usage);
  }
  const auto entry = [&](std::string_view text) -> std::optional<std::string> {
    const std::optional<EntryId> id = ParseEntryNumber(text);
    if (!id)
      return "history " + std::string(syntax.name) + " needs an entry number such as 12, not " +
             Quoted(Excerpt(text), '\'');
    command.entry = *id;
    return std::nullopt;
  };
  switch (syntax.action) {
    case Action::Add:
      command.calibrationFile = operands[0];
      break;
    case Action::Show:
    case Action::Retire:
      return entry(operands[0]);
    // export takes "N OUT.json": the entry number first, then the output file.
    case Action::Export:
      command.output = operands[1];
      return entry(operands[0]);
    case Action::Latest:
      command.output = operands[0];
      break;
    // list, sensors and drift take no operands, and the count was already checked above.
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

HistoryParse ParseHistoryArguments(std::span<const std::string_view> args,
                                   const LocalToUtc& localToUtc, UtcTime now) {
  const auto refuse = [](std::string reason) {
    return HistoryParse{std::nullopt, std::move(reason)};
  };
  // --help or -h anywhere wins over every other argument or error, even a missing or unknown
  // command.
  if (std::find_if(args.begin(), args.end(), [](std::string_view arg) {
        return arg == "--help" || arg == "-h";
      }) != args.end()) {
    return {HistoryCommand{.action = Action::Help}, {}};
  }
  if (args.empty()) {
    return refuse(
        "history needs a command: add, list, show, export, latest, retire, sensors or "
        "drift");
  }
  const auto found =
      std::find_if(Actions().begin(), Actions().end(),
                   [&](const ActionSyntax& syntax) { return syntax.name == args[0]; });
  if (found == Actions().end()) {
    return refuse("unknown history command " + Quoted(Excerpt(args[0]), '\'') +
                  " (add, list, show, export, latest, retire, sensors or drift)");
  }
  const ActionSyntax& syntax = *found;
  HistoryCommand command{.action = syntax.action};
  std::vector<std::string_view> given;
  std::vector<std::string_view> operands;
  // args[0] is the command's name, so options and operands start at index 1.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto option = std::find_if(kOptions.begin(), kOptions.end(),
                                     [&](const OptionSpec& o) { return o.name == arg; });
    if (option == kOptions.end()) {
      // A lone "-" is kept as an operand, not taken as an option.
      if (arg.starts_with('-') && arg != "-") return refuse("unknown option " + std::string(arg));
      operands.push_back(arg);
      continue;
    }
    // --history is accepted by every command, so it is not listed in their option lists.
    if (arg != "--history" &&
        std::find(syntax.options.begin(), syntax.options.end(), arg) == syntax.options.end()) {
      return refuse("history " + std::string(syntax.name) + " takes no " + std::string(arg) +
                    "; usage: kalvory " + std::string(syntax.usage));
    }
    // A repeated option is refused, even a switch, rather than letting the later value win.
    if (std::find(given.begin(), given.end(), arg) != given.end()) {
      return refuse(std::string(arg) + " is given twice");
    }
    given.push_back(arg);
    if (option->valueNeeded.empty()) {
      (arg == "--json" ? command.json : command.csv) = true;
      continue;
    }
    if (i + 1 >= args.size()) return refuse(std::string(arg) + " needs a value");
    const std::string_view value = args[++i];
    // A value that is itself an option is a forgotten value, never a name.
    if (value.starts_with("--")) {
      return refuse(std::string(arg) + " needs " + std::string(option->valueNeeded) + ", not " +
                    Quoted(Excerpt(value), '\''));
    }
    if (auto error = TakeValue(command, arg, value, localToUtc, now))
      return refuse(std::move(*error));
  }
  // Checked after the loop because the two switches may come in either order.
  if (command.json && command.csv) return refuse("--json and --csv cannot be given together");
  // Operands are checked before the required options, so a wrong count is reported first.
  if (auto error = TakeOperands(command, syntax, operands)) return refuse(std::move(*error));
  const bool sensorNeeded = syntax.action == Action::Add || syntax.action == Action::Latest ||
                            syntax.action == Action::Drift;
  if (sensorNeeded && !command.sensor) {
    return refuse("history " + std::string(syntax.name) + " needs --sensor ID; usage: kalvory " +
                  std::string(syntax.usage));
  }
  // reason is a plain string, so an empty one means --reason was not given or was given as empty
  // text; both are refused.
  if (syntax.action == Action::Retire && command.reason.empty()) {
    return refuse("history retire needs --reason TEXT: a calibration is retired with a reason");
  }
  return {std::move(command), {}};
}

// The exit statuses listed at the end are the ones the history commands return: 0 done, 2 refused,
// 1 failure.
std::string HistoryUsageText() {
  return "Usage: kalvory history COMMAND [--history PATH|URI] ...\n"
         "  add CAL.json --sensor ID [--operator NAME] [--note TEXT] [--at TIME]\n"
         "                            keep a calibration file in the sensor's history and\n"
         "                            print the entry's number (TIME: default now)\n"
         "  list [--sensor ID] [--json | --csv]\n"
         "                            the entries, oldest first (JSON: one object a line)\n"
         "  show N [--json]           entry N\n"
         "  export N OUT.json         write entry N's calibration file, byte for byte\n"
         "  latest --sensor ID OUT.json\n"
         "                            write the sensor's latest active calibration file\n"
         "  retire N --reason TEXT    retire a wrong entry; it stays listed as retired\n"
         "  sensors                   the sensors, their calibrations and the latest\n"
         "  drift --sensor ID [--max-drift R] [--interval DAYS] [--tolerance P]\n"
         "        [--now TIME] [--json]\n"
         "                            each parameter's drift a day over the active\n"
         "                            calibrations, the flags (drift above R pH a day,\n"
         "                            default 0.006; step; expired after DAYS, default 30)\n"
         "                            and when the next calibration is due (pH0 moved by\n"
         "                            P, default 0.05 pH, at most DAYS after the latest)\n"
         "\n"
         "The history is --history PATH (an SQLite file) or --history postgresql://...\n"
         "(a PostgreSQL database shared by several computers), else $KALVORY_HISTORY,\n"
         "else $XDG_DATA_HOME/kalvory/history.sqlite (~/.local/share/kalvory/...).\n"
         "TIME is ISO 8601, such as 2024-03-05T14:07:00Z or 2024-03-05T15:07+01:00;\n"
         "without an offset it is local time. Times are printed in UTC. An add's\n"
         "--at may not lie more than a day ahead of the clock.\n"
         "\n"
         "Exit status: 0 done, 2 refused input (an unknown entry or sensor, a bad time,\n"
         "a bad file, a database of a newer schema), 1 any other failure.\n";
}

}  // namespace kalvory
