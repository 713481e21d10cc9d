// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// Raw values with the temperature each was measured at, one pair a line:
// "RAW T" with blanks, tabs or a comma between (any run of them counts as one
// separator), line ends LF, CR LF or CR. Empty lines are skipped. Each field
// is read whole as a decimal number ("." as the separator); a line that is
// not two numbers is refused with its line number.
//
// A line longer than this is refused rather than held: endless input
// without a line end cannot exhaust memory.
inline constexpr size_t kMaxPairLineLength = 1000;

struct TemperaturePair {
  uint64_t line = 0;  // 1-based line number in the input
  double raw = 0.0;
  double temperature = 0.0;  // °C
  std::string rawText;       // the raw value as given
  // Why the line is no pair, naming the culprit ("'0.5x' is not a number");
  // empty for a pair.
  std::string error;
};

// Splits input that arrives in pieces (standard input, a pipe) into pairs
// without holding more than one unfinished line: pieces of any size give the
// pairs of the whole text.
class TemperaturePairReader {
 public:
  // Appends to `pairs` every line that `chunk` completes.
  void Feed(std::string_view chunk, std::vector<TemperaturePair>& pairs);
  // Appends the last line when the input did not end with a line end.
  void Finish(std::vector<TemperaturePair>& pairs);

 private:
  void Complete(std::string_view line, std::vector<TemperaturePair>& pairs);

  std::string partial_;    // an unfinished line, at most kMaxPairLineLength + 1 characters
  bool overlong_ = false;  // the unfinished line lost characters beyond that
  bool afterCr_ = false;   // the last character fed was a CR: an LF next ends no line
  uint64_t lines_ = 0;     // lines completed so far
};

// All the pairs of a whole text.
std::vector<TemperaturePair> ReadTemperaturePairs(std::string_view text);

}  // namespace kalvory
