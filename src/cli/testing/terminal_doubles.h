// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stand-ins for what the program's main gives the streamed commands:
// standard input arriving in pieces, and a clock for progress bars.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/progress_bar.h"
#include "cli/read_command.h"

namespace kalvory::testing {

// Standard input that arrives in pieces of `piece` bytes, so that whatever
// is read from it is cut between pieces.
inline InputSource PiecesOf(std::string text, size_t piece) {
  auto rest = std::make_shared<std::string>(std::move(text));
  return [rest, piece](std::span<char> buffer) -> std::ptrdiff_t {
    const size_t count = std::min({piece, buffer.size(), rest->size()});
    std::memcpy(buffer.data(), rest->data(), count);
    rest->erase(0, count);
    return static_cast<std::ptrdiff_t>(count);
  };
}

// A clock that stands still until the test moves it.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  ProgressClock Function() {
    return [this] { return now; };
  }
};

// What each redraw of a progress line put on it: the text between carriage
// returns, blank frames (erasures) left out.
inline std::vector<std::string> Frames(const std::string& written) {
  std::vector<std::string> frames;
  std::istringstream stream(written);
  for (std::string frame; std::getline(stream, frame, '\r');) {
    if (frame.find_first_not_of(' ') != std::string::npos) frames.push_back(frame);
  }
  return frames;
}

}  // namespace kalvory::testing
