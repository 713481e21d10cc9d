// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/flagged_fit.h"

namespace kalvory {
namespace {

// Every code but kWarningBetterFitExists gets the ill-conditioned words, so any other code passed
// in would read that way.
std::string_view InWords(std::string_view code) {
  if (code == kWarningBetterFitExists) return "the search stopped short of the best fit";
  return "the points cannot tell the parameters apart";
}

}  // namespace

std::vector<std::string_view> FlaggingWarnings(const Analysis& analysis) {
  std::vector<std::string_view> codes;
  for (const AnalysisWarning& warning : analysis.warnings) {
    if (warning.code == kWarningBetterFitExists || warning.code == kWarningIllConditioned) {
      codes.push_back(warning.code);
    }
  }
  return codes;
}

std::string FlaggedReasons(std::span<const std::string_view> codes) {
  std::string words;
  for (size_t i = 0; i < codes.size(); ++i) {
    // One code gives its words alone, and none gives an empty string. Two codes give "A, and B",
    // and three give "A, B, and C".
    if (i > 0) words += i + 1 == codes.size() ? ", and " : ", ";
    words += InWords(codes[i]);
  }
  return words;
}

}  // namespace kalvory
