// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace kalvory {

// The bar is redrawn at most this often: more would only flicker.
inline constexpr std::chrono::milliseconds kProgressRedrawInterval{100};

// "0:08", "12:30", "1:02:03": a time left or taken, its seconds rounded up,
// so that a few tenths left never read as nothing left.
std::string ProgressDuration(double seconds);

// The moment now; the front end passes the steady clock, tests a fake one.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

// A batch's progress on one terminal line, redrawn in place with a carriage
// return:
//   [#########...............]  15/40  3.2 tables/s  0:08 left
// The rate counts tables done since the bar was made; the time left assumes
// that rate for the rest. Both read "--" until a table is done and time has
// passed. Called from one thread only.
//
// When `terminal` is false (standard error is a file or a pipe, which the
// front end tells with isatty) or there are no tables, nothing at all is
// written, so that logs and scripts see only the messages.
class ProgressBar {
 public:
  ProgressBar(std::ostream& out, std::size_t total, bool terminal, ProgressClock now);

  // One more table is done. The bar is redrawn when it was last drawn at
  // least kProgressRedrawInterval ago, also after Clear took it away, so
  // that results scrolling past never redraw it more often than that.
  void Advance();

  // Erases the bar from its line, so that a message or a result can be
  // written there; a later Advance or Finish draws it again below that.
  void Clear();

  // Draws the bar a last time with the whole time taken in place of the time
  // left, and ends its line.
  void Finish();

 private:
  std::string Line(std::chrono::steady_clock::time_point now, bool final) const;
  void Draw(bool final);

  std::ostream& out_;
  std::size_t total_;
  bool enabled_;
  ProgressClock now_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::size_t done_ = 0;
  std::size_t shownWidth_ = 0;  // characters of the bar on the line; 0 when none is shown
};

}  // namespace kalvory
