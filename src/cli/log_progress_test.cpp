// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/log_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/testing/terminal_doubles.h"

namespace kalvory {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::Frames;

// Share, rows, rate and time left from the bytes of a file of known size;
// nothing before the delay, nor more often than the redraw interval.
TEST(LogProgress, ShowsShareRateAndTimeLeft) {
  FakeClock clock;
  std::ostringstream out;
  LogProgress progress(out, 1'000'000, true, clock.Function());
  clock.now += 400ms;
  progress.Update(100'000, 40'000);
  EXPECT_EQ(out.str(), "");
  clock.now += 600ms;  // one second in: a quarter read
  progress.Update(250'000, 100'000);
  clock.now += 50ms;
  progress.Update(260'000, 104'000);
  EXPECT_EQ(Frames(out.str()),
            (std::vector<std::string>{"[######..................]  25%  100000 rows  100000 rows/s"
                                      "  0:03 left"}));
  progress.Clear();
  EXPECT_TRUE(out.str().ends_with("\r")) << out.str();
}

TEST(LogProgress, ShowsRowsAloneForStandardInputAndNothingOffATerminal) {
  FakeClock clock;
  std::ostringstream out;
  LogProgress progress(out, std::nullopt, true, clock.Function());
  clock.now += 2s;
  progress.Update(5'000'000, 3'000'000);
  EXPECT_EQ(Frames(out.str()), (std::vector<std::string>{"3000000 rows  1500000 rows/s"}));

  std::ostringstream pipe;
  LogProgress none(pipe, 10, false, clock.Function());
  clock.now += 2s;
  none.Update(5, 5);
  none.Clear();
  EXPECT_EQ(pipe.str(), "");
}

}  // namespace
}  // namespace kalvory
