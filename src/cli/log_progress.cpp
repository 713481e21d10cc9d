// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/log_progress.h"

#include <algorithm>
#include <utility>

namespace kalvory {
namespace {

// Cells inside the brackets; filled cells are done * 24 / total. For 250000 of 1000000 bytes that
// is 6 cells, and 25%.
constexpr std::uint64_t kBarCells = 24;

}  // namespace

LogProgress::LogProgress(std::ostream& out, std::optional<std::uint64_t> totalBytes, bool terminal,
                         ProgressClock now)
    : out_(out), total_(totalBytes), enabled_(terminal), now_(std::move(now)) {
  // A disabled bar never reads the clock, so start_ and lastDraw_ stay unset and are never used.
  if (!enabled_) return;
  start_ = now_();
  lastDraw_ = start_;
}

void LogProgress::Update(std::uint64_t bytes, std::uint64_t rows) {
  if (!enabled_) return;
  const auto now = now_();
  // Update draws only after kLogProgressDelay from the start, and only if at least
  // kProgressRedrawInterval has passed since the last draw; skipped calls write nothing.
  if (now - start_ < kLogProgressDelay || now - lastDraw_ < kProgressRedrawInterval) return;
  lastDraw_ = now;
  const std::string line = Line(std::chrono::duration<double>(now - start_).count(), bytes, rows);
  // '\r' only returns to the line's start, so a shorter line is padded with spaces to cover what
  // is left of the longer one before it.
  const std::size_t padding = shownWidth_ > line.size() ? shownWidth_ - line.size() : 0;
  out_ << '\r' << line << std::string(padding, ' ') << std::flush;
  shownWidth_ = line.size();
}

void LogProgress::Clear() {
  if (!enabled_ || shownWidth_ == 0) return;
  // Spaces erase the bar, and the second '\r' leaves the cursor at the line's start for the next
  // output.
  out_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
  shownWidth_ = 0;
}

std::string LogProgress::Line(double elapsed, std::uint64_t bytes, std::uint64_t rows) const {
  std::string line;
  if (total_ && *total_ > 0) {
    // Bytes are capped at the total, so the bar never passes 24 cells or 100%.
    const std::uint64_t done = std::min(bytes, *total_);
    const std::uint64_t filled = done * kBarCells / *total_;
    line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "]  " +
           std::to_string(done * 100 / *total_) + "%  ";
  }
  // Update calls this only after the delay, so elapsed is above zero. For example, 100000 rows in
  // 1.0 s gives 100000 rows/s.
  line += std::to_string(rows) + " rows  " +
          std::to_string(static_cast<std::uint64_t>(static_cast<double>(rows) / elapsed)) +
          " rows/s";
  // Requiring bytes > 0 keeps the rate above zero. For example, (1000000 - 250000) bytes at 250000
  // bytes/s is 3 s, shown as "0:03 left".
  if (total_ && bytes > 0 && bytes < *total_) {
    const double bytesPerSecond = static_cast<double>(bytes) / elapsed;
    line +=
        "  " + ProgressDuration(static_cast<double>(*total_ - bytes) / bytesPerSecond) + " left";
  }
  return line;
}

}  // namespace kalvory
