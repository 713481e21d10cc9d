// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/buffer_command.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/numbers.h"
#include "base/text.h"
#include "buffers/buffer_catalogue.h"
#include "cli/exit_status.h"
#include "cli/mode_arguments.h"

namespace kalvory {
namespace {

// Implements the buffer subcommand. A Reader collects options and the operand as
// ReadSubcommandArguments hands them over, and Finish checks which go together. RunBuffer then
// either prints the catalogue built by ListText or looks up one buffer's pH with LookUpBufferPh
// and prints it as text or JSON. GivenOptions lets each option be given only once. A refused
// command line or lookup exits with kExitRefused, and a failed write exits with kExitFailure.
constexpr std::array<ValueOption, 3> kValueOptions = {{
    {"--temperature", "a temperature in \u00B0C"},
    {"--salinity", "a salinity"},
    {"--equation", "an equation's name"},
}};
constexpr std::array<std::string_view, 2> kFlags = {"--list", "--json"};
// The program's modes, refused by name after `buffer`.
constexpr std::array<std::string_view, 5> kOtherModes = {"--fit", "--read", "--convert",
                                                         "--recalibrate", "--fit-temperature"};

// Fields stay empty or false when not given; which combinations are allowed is decided by
// Reader::Finish.
struct BufferArguments {
  bool list = false;
  bool json = false;
  std::optional<std::string> name;
  std::optional<double> temperature;
  std::optional<double> salinity;
  std::optional<std::string> equation;
};

class Reader : public ModeArgumentTaker {
 public:
  std::optional<std::string> TakeValue(std::string_view option, std::string_view value) override {
    // A repeated option is refused before its value is looked at.
    if (auto error = given_.Once(option)) return error;
    if (option == "--equation") {
      arguments.equation = std::string(value);
      return std::nullopt;
    }
    // Non-finite results are refused like words, so "nan" fails. Any option other than
    // --temperature that reaches the assignment below is stored as the salinity, which relies on
    // --equation being handled above and on only the three value options arriving.
    const std::optional<double> number = ParseDecimal(value);
    if (!number || !std::isfinite(*number)) return Needs(option, "a number", value);
    (option == "--temperature" ? arguments.temperature : arguments.salinity) = *number;
    return std::nullopt;
  }
  std::optional<std::string> TakeFlag(std::string_view flag) override {
    // Any flag other than --list sets json.
    if (auto error = given_.Once(flag)) return error;
    (flag == "--list" ? arguments.list : arguments.json) = true;
    return std::nullopt;
  }
  std::optional<std::string> TakeOperand(std::string_view operand) override {
    // The first operand is the buffer's name; a second one is refused, shown in single quotes.
    if (arguments.name) {
      return "buffer takes one buffer's name: " + Quoted(Excerpt(operand), '\'') +
             " is one too many";
    }
    arguments.name = std::string(operand);
    return std::nullopt;
  }
  // Which options go together.
  std::optional<std::string> Finish() const {
    // --list stands alone: a name or any value option ends the command with a reason.
    if (arguments.list) {
      if (arguments.name) return "buffer --list takes no buffer's name";
      for (std::string_view option : {"--temperature", "--salinity", "--equation"}) {
        if (given_.Given(option)) return "buffer --list takes no " + std::string(option);
      }
      return std::nullopt;
    }
    // The name is checked before the temperature, so a line with neither asks for the name;
    // salinity and equation stay optional here and are judged by the lookup.
    if (!arguments.name) return "buffer needs a buffer's name, or --list";
    if (!arguments.temperature) return "buffer needs --temperature T (\u00B0C)";
    return std::nullopt;
  }

  BufferArguments arguments;

 private:
  GivenOptions given_;
};

// The unit is appended as given, so callers pass its leading blank (" °C") or an empty unit, as
// for salinity.
std::string RangeText(double low, double high, std::string_view unit) {
  return ShortestText(low) + " to " + ShortestText(high) + std::string(unit);
}

std::string ListText() {
  std::string text;
  for (const BufferKind& kind : BufferCatalogue()) {
    text += std::string(kind.name) + ": " + std::string(kind.composition) + "\n";
    // The first source of each kind is marked as the default, and a salinity range is printed only
    // for buffers in seawater.
    for (size_t i = 0; i < kind.sources.size(); ++i) {
      const BufferSource& source = kind.sources[i];
      text += "  " + std::string(source.key) + (i == 0 ? " (default)" : "") + ": " +
              RangeText(source.minTemperature, source.maxTemperature, " \u00B0C");
      if (kind.seawater)
        text += ", salinity " + RangeText(source.minSalinity, source.maxSalinity, "");
      text += "; " + std::string(source.uncertainty) + " (k = 1)\n    " +
              std::string(source.citation) + "\n    " + std::string(source.method) + "\n";
    }
  }
  text += "Aliases:";
  bool first = true;
  // Aliases share one line separated by commas, each followed by " by KEY" when it picks a source,
  // as in "tris-d98 = tris by d98".
  for (const BufferAlias& alias : BufferAliases()) {
    text += std::string(first ? " " : ", ") + std::string(alias.alias) + " = " +
            std::string(alias.name);
    if (!alias.sourceKey.empty()) text += " by " + std::string(alias.sourceKey);
    first = false;
  }
  return text + "\n";
}

}  // namespace

std::string BufferUsageText() {
  return "Usage:\n"
         "  kalvory buffer --list            the buffers: names, compositions, sources\n"
         "                                   and the ranges where each is valid\n"
         "  kalvory buffer NAME --temperature T [--salinity S] [--equation KEY] [--json]\n"
         "                                   the buffer's pH at T \u00B0C (and salinity S\n"
         "                                   for a buffer in seawater) with its standard\n"
         "                                   uncertainty (k = 1) and its source; --equation\n"
         "                                   picks another source (phthalate: hetzer1977,\n"
         "                                   tris: d98)\n"
         "\n"
         "Exit status: 0 when done, 2 for an unknown buffer, a value outside the\n"
         "buffer's range or a command line that cannot be used.\n";
}

int RunBuffer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  Reader reader;
  // A returned status means the run ends here, as with --help or a refused command line.
  if (const auto ended = ReadSubcommandArguments(
          args,
          {.mode = "buffer",
           .valueOptions = kValueOptions,
           .flags = kFlags,
           .otherModes = kOtherModes,
           .needs = Needs},
          reader, [&reader] { return reader.Finish(); }, BufferUsageText(), out, err)) {
    return *ended;
  }
  const BufferArguments& a = reader.arguments;
  if (a.list) {
    out << ListText();
    return out.flush() ? kExitDone : kExitFailure;
  }
  std::optional<std::string_view> equation;
  // The view points into reader.arguments, which lives until RunBuffer returns.
  if (a.equation) equation = *a.equation;
  // Finish refuses a command line without --list that lacks a name or a temperature, which is why
  // both are dereferenced here.
  const BufferPhLookup lookup = LookUpBufferPh({.name = *a.name,
                                                .temperature = *a.temperature,
                                                .salinity = a.salinity,
                                                .equation = equation});
  if (!lookup.value) {
    // The buffer is looked up again only for a hint: a seawater buffer without --salinity gets
    // "Give --salinity S." added, while an unknown name gives nullptr and no hint.
    const BufferKind* kind = FindBuffer(*a.name);
    const bool noSalinity = kind != nullptr && kind->seawater && !a.salinity;
    err << "kalvory: " << lookup.error << (noSalinity ? " Give --salinity S." : "") << "\n";
    return kExitRefused;
  }
  const BufferPh& ph = *lookup.value;
  if (a.json) {
    // ordered_json keeps the keys in insertion order, the order the usage promises; salinity is
    // null when not given.
    const nlohmann::ordered_json json = {
        {"ph", ph.ph},
        {"u", ph.u},
        {"source", ph.source},
        {"buffer", ph.buffer},
        {"equation", ph.equation},
        {"temperature", *a.temperature},
        {"salinity", a.salinity ? nlohmann::ordered_json(*a.salinity) : nullptr},
    };
    // nlohmann-json writes the shortest text that reads back as the same
    // double: 6.865, not 6.8650000000000002.
    out << json.dump() << "\n";
  } else {
    // pH and u are rounded to four decimals ("pH 6.9840"), while temperature and salinity print in
    // their shortest form.
    out << ph.buffer << " at " << ShortestText(*a.temperature) << " \u00B0C"
        << (a.salinity ? ", salinity " + ShortestText(*a.salinity) : std::string()) << ": pH "
        << FixedText(ph.ph, 4) << ", u(pH) " << FixedText(ph.u, 4) << " (k = 1)\n"
        << "Source: " << ph.source << " (" << ph.equation << ")\n";
  }
  // A write error may only show at the flush, and it turns even a found value into kExitFailure.
  if (!out.flush()) {
    err << "kalvory: cannot write the result\n";
    return kExitFailure;
  }
  return kExitDone;
}

}  // namespace kalvory
