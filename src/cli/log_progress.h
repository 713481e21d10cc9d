// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/progress_bar.h"

namespace kalvory {

// A conversion shorter than this shows no bar at all.
inline constexpr std::chrono::milliseconds kLogProgressDelay{500};

// A conversion's progress on one terminal line, redrawn in place at most
// every kProgressRedrawInterval:
//   [#########...............]  37%  1234567 rows  812345 rows/s  0:04 left
// The share done and the time left come from the bytes read of a log of
// known size; for standard input the line shows the rows and their rate only.
// Nothing is written when `terminal` is false (standard error is a file or a
// pipe).
class LogProgress {
 public:
  LogProgress(std::ostream& out, std::optional<std::uint64_t> totalBytes, bool terminal,
              ProgressClock now);

  // So many bytes of the log and rows are read.
  void Update(std::uint64_t bytes, std::uint64_t rows);
  // Erases the bar from its line, for the summary or a message.
  void Clear();

 private:
  std::string Line(double elapsed, std::uint64_t bytes, std::uint64_t rows) const;

  std::ostream& out_;
  std::optional<std::uint64_t> total_;
  bool enabled_;
  ProgressClock now_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::size_t shownWidth_ = 0;  // characters of the bar on the line; 0 when none is shown
};

}  // namespace kalvory
