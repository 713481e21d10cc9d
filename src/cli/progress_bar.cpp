// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_bar.h"

#include <cmath>
#include <utility>

#include "base/numbers.h"

namespace kalvory {
namespace {

// Width of the bar in cells: with 10 of 40 tables done, Line fills 10*24/40 = 6 cells with '#' and
// 18 with '.'.
constexpr std::size_t kBarCells = 24;

// "3.2": one decimal, without the locale, which the core never reads.
std::string OneDecimal(double value) {
  return FixedText(value, 1);
}

std::string TwoDigits(long long value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

std::string ProgressDuration(double seconds) {
  // Rounds up before splitting, so 9.375 s reads "0:10" and 3722.4 s becomes 3723 = 1 h, 2 min, 3
  // s, "1:02:03".
  const auto whole = static_cast<long long>(std::ceil(seconds));
  const long long hours = whole / 3600;
  const long long minutes = whole / 60 % 60;
  const std::string rest = TwoDigits(whole % 60);
  if (hours > 0) return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + rest;
  return std::to_string(minutes) + ":" + rest;
}

ProgressBar::ProgressBar(std::ostream& out, std::size_t total, bool terminal, ProgressClock now)
    : out_(out), total_(total), enabled_(terminal && total > 0), now_(std::move(now)) {
  if (!enabled_) return;
  start_ = now_();
  Draw(false);
}

void ProgressBar::Advance() {
  if (!enabled_) return;
  ++done_;
  // Clear does not reset lastDraw_, so a bar taken away returns only once the interval since its
  // last drawing has passed.
  if (now_() - lastDraw_ >= kProgressRedrawInterval) Draw(false);
}

void ProgressBar::Clear() {
  if (!enabled_ || shownWidth_ == 0) return;
  out_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
  shownWidth_ = 0;
}

void ProgressBar::Finish() {
  if (!enabled_) return;
  Draw(true);
  out_ << '\n' << std::flush;
  shownWidth_ = 0;
  enabled_ = false;  // the line is done; nothing more is drawn
}

std::string ProgressBar::Line(std::chrono::steady_clock::time_point now, bool final) const {
  // Capping done_ at total_ keeps filled within kBarCells, so kBarCells - filled cannot wrap
  // around.
  const std::size_t filled = std::min(done_, total_) * kBarCells / total_;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "]  " +
                     std::to_string(done_) + "/" + std::to_string(total_) + "  ";
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const bool hasRate = done_ > 0 && elapsed > 0.0;
  const double rate = hasRate ? static_cast<double>(done_) / elapsed : 0.0;
  line += (hasRate ? OneDecimal(rate) : "--") + " tables/s  ";
  if (final) return line + ProgressDuration(elapsed) + " in all";
  if (done_ >= total_) return line + ProgressDuration(0.0) + " left";
  if (!hasRate) return line + "--:-- left";
  // 30 tables left at 3.2 a second take 9.375 s, shown as "0:10 left".
  return line + ProgressDuration(static_cast<double>(total_ - done_) / rate) + " left";
}

void ProgressBar::Draw(bool final) {
  lastDraw_ = now_();
  const std::string line = Line(lastDraw_, final);
  // A shorter line than the one shown is padded, so that nothing of the old
  // one is left at its end.
  const std::size_t padding = shownWidth_ > line.size() ? shownWidth_ - line.size() : 0;
  out_ << '\r' << line << std::string(padding, ' ') << std::flush;
  shownWidth_ = line.size();
}

}  // namespace kalvory
