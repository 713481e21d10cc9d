#include "cli/command_line.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace kalvory {
namespace {

CommandLineParse Refuse(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

}  // namespace

CommandLineParse ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine line;
  bool fitOptionSeen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Options that take a value read the next argument.
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      line.mode = CommandLine::Mode::Help;
      return {line, {}};
    }
    if (arg == "--version") {
      line.mode = CommandLine::Mode::Version;
      return {line, {}};
    }
    if (arg == "--json") {
      line.json = true;
      fitOptionSeen = true;
      continue;
    }
    if (arg == "--fit" || arg == "--guess" || arg == "--tolerance" || arg == "--max-iters" ||
        arg == "--report") {
      const std::optional<std::string_view> text = value();
      if (!text) return Refuse(std::string(arg) + " needs a value");
      if (arg == "--fit") {
        if (line.mode == CommandLine::Mode::Fit) return Refuse("--fit is given twice");
        if (!line.file.empty()) return Refuse("only one table can be given: " + line.file);
        line.mode = CommandLine::Mode::Fit;
        line.file = *text;
      } else {
        fitOptionSeen = true;
        if (arg == "--guess") {
          const std::vector<std::string_view> values = SplitAt(*text, ",");
          if (values.size() != line.guess.size()) {
            return Refuse(
                "--guess needs four values separated by commas, such as 0.3,3.0,7.0,0.58");
          }
          std::copy(values.begin(), values.end(), line.guess.begin());
        } else if (arg == "--tolerance") {
          line.tolerance = *text;
        } else if (arg == "--max-iters") {
          line.maxIters = *text;
        } else {
          line.report = std::string(*text);
        }
      }
      continue;
    }
    if (arg.starts_with("-") && arg != "-") return Refuse("unknown option " + std::string(arg));
    if (!line.file.empty() || line.mode == CommandLine::Mode::Fit) {
      return Refuse("only one table can be given: " + std::string(arg));
    }
    line.file = arg;
  }
  if (fitOptionSeen && line.mode != CommandLine::Mode::Fit) {
    return Refuse("--guess, --tolerance, --max-iters, --report and --json need --fit FILE");
  }
  return {line, {}};
}

std::string UsageText() {
  return "Usage:\n"
         "  kalvory                        open the window\n"
         "  kalvory FILE                   open the window and load FILE\n"
         "  kalvory --fit FILE [options]   calibrate without a window and print the result\n"
         "    --guess A,B,C,D              initial values (default 0.3,3.0,7.0,0.58)\n"
         "    --tolerance T                convergence tolerance (default 0)\n"
         "    --max-iters N                maximum number of iterations (default 10000)\n"
         "    --report OUT                 also write the calibration report to OUT\n"
         "    --json                       print the result as one JSON object\n"
         "  kalvory --help | --version\n"
         "\n"
         "Exit status of --fit: 0 for a finished fit (converged or stopped at its limit),\n"
         "2 for input that cannot be fitted, 1 for any other failure.\n";
}

}  // namespace kalvory
