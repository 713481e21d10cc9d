// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/table_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/testing/recording_box.h"

namespace kalvory {
namespace {

using testing::RecordingBox;
using Strings = std::vector<std::string>;

TEST(LoadTable, RewritesTheBoxThenPlotsOrSaysThereAreTooFew) {
  struct Case {
    const char* name;
    std::string text;
    std::string box;
    Strings events;
    int nData;
  };
  // The first case has LF ends, a comma, an empty line, a tab, a header and no final line end. The
  // box gets CR LF ends and blanks, the header stays without a point, and the four points are
  // plotted.
  const Case cases[] = {
      {"four_points_plotted",
       "pH raw\n7,0.2\n\n8\t0.3\n9 0.5\n10 0.6",
       "pH raw\r\n7 0.2\r\n8 0.3\r\n9 0.5\r\n10 0.6\r\n",
       {RecordingBox::kPlot},
       4},
      {"three_points_said",
       "7 0.2\r\n8 0.3\r\n9 0.5\r\n",
       "7 0.2\r\n8 0.3\r\n9 0.5\r\n",
       {"No significant data"},
       3},
      {"empty_text_said", "", "", {"No significant data"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBox recorder;
    // The box starts with other text, so each case shows that the loader replaced it, also when
    // there are too few points or the text is empty.
    recorder.box.SetText("1 2\r\n");
    FitState state;
    LoadTable(c.text, state, recorder.box, recorder.dialogs);
    EXPECT_EQ(recorder.box.Text(), c.box);
    EXPECT_EQ(recorder.events, c.events);
    EXPECT_EQ(state.NData, c.nData);
  }
}

TEST(LoadTableFile, AFileThatCannotBeReadIsSaidAndChangesNothing) {
  RecordingBox recorder;
  recorder.box.SetText("1 2\r\n");
  FitState state;
  // A path that the test expects not to exist. The message must name it, and neither the box nor
  // NData may change.
  const std::string path = std::string(KALVORY_SOURCE_DIR) + "/examples/no-such-table.txt";
  EXPECT_FALSE(LoadTableFile(path, state, recorder.box, recorder.dialogs));
  ASSERT_EQ(recorder.events.size(), 1U);
  EXPECT_NE(recorder.events[0].find(path), std::string::npos) << recorder.events[0];
  EXPECT_EQ(recorder.box.Text(), "1 2\r\n");
  EXPECT_EQ(state.NData, 0);

  // The same recorder and state are then used for a readable file, which shows that a failed read
  // leaves them ready for the next load; the last event is then the plot.
  EXPECT_TRUE(LoadTableFile(std::string(KALVORY_SOURCE_DIR) + "/examples/p01.txt", state,
                            recorder.box, recorder.dialogs));
  EXPECT_EQ(recorder.events.back(), RecordingBox::kPlot);
  EXPECT_TRUE(recorder.box.Text().starts_with("3.12 0.4515\r\n"));
}

}  // namespace
}  // namespace kalvory
