#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvory {

inline constexpr std::string_view kVersion = "0.1.0";

// What the program was asked to do.
struct CommandLine {
  enum class Mode { Window, Fit, Help, Version };
  Mode mode = Mode::Window;
  std::string file;  // the table to open or to fit; empty: none
  // The initial values as texts, read like the initial-value boxes with "."
  // as the decimal separator.
  std::array<std::string, 4> guess = {"0.3", "3.0", "7.0", "0.58"};
  std::string tolerance = "0";
  std::string maxIters = "10000";
  std::optional<std::string> report;  // also write the calibration report here
  bool json = false;
};

// The command line, or a one-line reason why it cannot be used.
struct CommandLineParse {
  std::optional<CommandLine> commandLine;
  std::string error;
};

// Reads the arguments after the program name.
CommandLineParse ParseCommandLine(std::span<const std::string_view> args);

// The text of --help.
std::string UsageText();

}  // namespace kalvory
