// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// The arguments of one of the program's modes (--convert, --fit-temperature)
// read in one way: an option that takes a value with the argument after it, a
// flag, another mode's option refused by name, an unknown option refused, and
// the rest operands. What each means is the mode's own.

// An option that takes a value, and what the value must be ("a file name"):
// said when the value is missing or is itself an option.
struct ValueOption {
  std::string_view name;
  std::string_view valueNeeded;
};

struct ModeOptions {
  std::string_view mode;  // the mode's option, as in "--fit cannot be used with --convert"
  std::span<const ValueOption> valueOptions;
  std::span<const std::string_view> flags;
  std::span<const std::string_view> otherModes;
  bool dashIsOperand = false;  // "-" names standard input rather than an option
  // "OPTION needs WHAT, not VALUE", the value quoted as the mode quotes it.
  std::string (*needs)(std::string_view option, std::string_view what, std::string_view value);
};

// "--jobs needs a whole number from 1 to 1024, not '0'": the one refusal of
// an option's value, for every mode, the value quoted on one line.
std::string Needs(std::string_view option, std::string_view what, std::string_view value);

// What the mode makes of each argument: none, or why it is refused.
class ModeArgumentTaker {
 public:
  virtual std::optional<std::string> TakeValue(std::string_view option, std::string_view value) = 0;
  virtual std::optional<std::string> TakeFlag(std::string_view flag) = 0;
  virtual std::optional<std::string> TakeOperand(std::string_view operand) = 0;

 protected:
  ~ModeArgumentTaker() = default;
};

struct ModeArgumentsRead {
  bool help = false;                   // --help or -h came before any refusal
  bool version = false;                // --version did
  std::optional<std::string> refusal;  // the first argument refused, and why
};

// Reads the arguments in order; the first refusal, --help or --version ends it.
ModeArgumentsRead ReadModeArguments(std::span<const std::string_view> args,
                                    const ModeOptions& options, ModeArgumentTaker& taker);

// Reads the arguments of a subcommand of the program (`kalvory buffer ...`,
// `kalvory certificate ...`): prints `usage` for --help, refuses --version,
// then asks `finish` what the arguments lack. The exit status when the
// subcommand ends here (help printed, or refused on `err` with a pointer to
// its --help), none when it is to run.
std::optional<int> ReadSubcommandArguments(std::span<const std::string_view> args,
                                           const ModeOptions& options, ModeArgumentTaker& taker,
                                           const std::function<std::optional<std::string>()>& finish,
                                           std::string_view usage, std::ostream& out,
                                           std::ostream& err);

// The options given so far, so that one given twice is refused.
class GivenOptions {
 public:
  // Notes `option`; "OPTION is given twice" when it was noted before.
  std::optional<std::string> Once(std::string_view option);
  bool Given(std::string_view option) const;

 private:
  std::vector<std::string_view> given_;
};

}  // namespace kalvory
