// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/testing/terminal_doubles.h"

namespace kalvory {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

// What each redraw put on the line: the text between carriage returns.
std::vector<std::string> Frames(const std::string& written) {
  std::vector<std::string> frames;
  std::istringstream stream(written);
  for (std::string frame; std::getline(stream, frame, '\r');) {
    if (!frame.empty()) frames.push_back(frame);
  }
  return frames;
}

TEST(ProgressBar, WritesNothingWhenNotATerminal) {
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(out, 3, false, clock.Function());
  for (int i = 0; i < 3; ++i) {
    clock.now += 1s;
    bar.Advance();
    bar.Clear();
  }
  bar.Finish();
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressBar, WritesNothingForAnEmptyBatch) {
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(out, 0, true, clock.Function());
  bar.Finish();
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressBar, ShowsCountRateAndTimeLeft) {
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(out, 40, true, clock.Function());
  EXPECT_EQ(out.str(), "\r[........................]  0/40  -- tables/s  --:-- left");
  out.str("");
  for (int i = 0; i < 10; ++i) {
    clock.now += 312500us;  // ten tables in 3.125 s: 3.2 a second, 30 left in 9.375 s
    bar.Advance();
  }
  EXPECT_EQ(Frames(out.str()).back(), "[######..................]  10/40  3.2 tables/s  0:10 left");
  out.str("");
  for (int i = 0; i < 30; ++i) {
    clock.now += 312500us;
    bar.Advance();
  }
  clock.now += 250ms;
  bar.Finish();
  EXPECT_EQ(Frames(out.str()).back(),
            "[########################]  40/40  3.1 tables/s  0:13 in all\n");
}

TEST(ProgressBar, RedrawsAtMostTenTimesASecond) {
  // Twenty tables, one every 10 ms: besides the first drawing at 0 ms, the
  // bar is drawn again at 100 and 200 ms only, then once more by Finish.
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(out, 20, true, clock.Function());
  for (int i = 0; i < 20; ++i) {
    clock.now += 10ms;
    bar.Advance();
  }
  const std::vector<std::string> frames = Frames(out.str());
  ASSERT_EQ(frames.size(), 3U) << out.str();
  EXPECT_NE(frames[1].find(" 10/20 "), std::string::npos) << frames[1];
  EXPECT_NE(frames[2].find(" 20/20 "), std::string::npos) << frames[2];
  bar.Finish();
  EXPECT_EQ(Frames(out.str()).size(), 4U);
}

// Results scrolling past clear the bar before each line; it comes back no
// more often than the redraw interval allows.
TEST(ProgressBar, ClearErasesTheLineAndALaterStepDrawsAgain) {
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(out, 3, true, clock.Function());
  const std::size_t width = out.str().size() - 1;  // without the carriage return
  out.str("");
  bar.Clear();
  EXPECT_EQ(out.str(), "\r" + std::string(width, ' ') + "\r");
  bar.Clear();  // nothing left to erase
  EXPECT_EQ(out.str(), "\r" + std::string(width, ' ') + "\r");
  out.str("");
  clock.now += 1ms;  // well within the redraw interval
  bar.Advance();
  EXPECT_EQ(out.str(), "");
  clock.now += 99ms;
  bar.Advance();
  EXPECT_EQ(
      Frames(out.str()),
      (std::vector<std::string>{"[################........]  2/3  20.0 tables/s  0:01 left"}));
}

TEST(ProgressBar, PadsAShorterLineOverTheLongerOne) {
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(out, 1000, true, clock.Function());
  for (int i = 0; i < 100; ++i) {
    clock.now += 1ms;
    bar.Advance();
  }
  out.str("");
  clock.now += 9900ms;  // 101 tables in 10 s
  bar.Advance();
  EXPECT_EQ(out.str(), "\r[##......................]  101/1000  10.1 tables/s  1:30 left  ");
}

TEST(ProgressBar, CountsHoursInTheTimeLeft) {
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(out, 2, true, clock.Function());
  clock.now += 3722s + 400ms;
  bar.Advance();
  EXPECT_EQ(Frames(out.str()).back(),
            "[############............]  1/2  0.0 tables/s  1:02:03 left");
}

}  // namespace
}  // namespace kalvory
