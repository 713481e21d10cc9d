// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/mode_arguments.h"

#include <algorithm>

#include "base/text.h"
#include "cli/exit_status.h"

namespace kalvory {

// --help prints `usage` even after arguments that would be refused later, because reading stops
// there. `finish` runs only when every argument was accepted, so it can check what is still
// missing.
std::optional<int> ReadSubcommandArguments(std::span<const std::string_view> args,
                                           const ModeOptions& options, ModeArgumentTaker& taker,
                                           const std::function<std::optional<std::string>()>& finish,
                                           std::string_view usage, std::ostream& out,
                                           std::ostream& err) {
  const ModeArgumentsRead read = ReadModeArguments(args, options, taker);
  if (read.help) {
    out << usage;
    // The stream's state after the write decides whether printing the help counts as done or as a
    // failure.
    return out ? kExitDone : kExitFailure;
  }
  std::optional<std::string> refusal = read.refusal;
  if (read.version) refusal = std::string(options.mode) + " takes no --version";
  if (!refusal) refusal = finish();
  if (!refusal) return std::nullopt;
  // One line says why, the next points to the mode's --help; kExitRefused tells the caller not to
  // run.
  err << "kalvory: " << *refusal << "\nTry 'kalvory " << options.mode << " --help'.\n";
  return kExitRefused;
}

std::string Needs(std::string_view option, std::string_view what, std::string_view value) {
  return std::string(option) + " needs " + std::string(what) + ", not " + Quoted(value, '\'');
}

ModeArgumentsRead ReadModeArguments(std::span<const std::string_view> args,
                                    const ModeOptions& options, ModeArgumentTaker& taker) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // These are checked before any lookup, so they are never passed to the taker, and nothing
    // after them is read.
    if (arg == "--help" || arg == "-h") return {.help = true};
    if (arg == "--version") return {.version = true};
    std::optional<std::string> error;
    const auto option = std::ranges::find(options.valueOptions, arg, &ValueOption::name);
    if (option != options.valueOptions.end()) {
      if (i + 1 >= args.size()) return {.refusal = std::string(arg) + " needs a value"};
      // Incrementing i here takes the value, so the loop does not read it again as an argument.
      const std::string_view value = args[++i];
      // A value that is itself an option is a forgotten value, never a name.
      if (value.starts_with("--"))
        return {.refusal = options.needs(arg, option->valueNeeded, value)};
      error = taker.TakeValue(arg, value);
    } else if (std::ranges::find(options.flags, arg) != options.flags.end()) {
      error = taker.TakeFlag(arg);
    } else if (std::ranges::find(options.otherModes, arg) != options.otherModes.end()) {
      error = std::string(arg) + " cannot be used with " + std::string(options.mode);
    } else if (arg.starts_with('-') && !(options.dashIsOperand && arg == "-")) {
      error = "unknown option " + std::string(arg);
    } else {
      error = taker.TakeOperand(arg);
    }
    if (error) return {.refusal = std::move(error)};
  }
  return {};
}

std::optional<std::string> GivenOptions::Once(std::string_view option) {
  if (Given(option)) return std::string(option) + " is given twice";
  // Only the view is stored, so the text of `option` must outlive this object.
  given_.push_back(option);
  return std::nullopt;
}

bool GivenOptions::Given(std::string_view option) const {
  return std::ranges::find(given_, option) != given_.end();
}

}  // namespace kalvory
