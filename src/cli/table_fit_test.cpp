// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_fit.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/scripted_dialogs.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using testing::ScriptedDialogs;

const std::string kExamples = std::string(KALVORY_SOURCE_DIR) + "/examples/";
// Four initial values, one per sigmoid parameter in order.
const std::vector<std::string> kStartUpGuesses = {"0.3", "3.0", "7.0", "0.58"};
const std::vector<TermChoice> kSigmoid = {SigmoidTerm()};

TEST(FitTableFile, LeavesTheStateAndTheTableAsTheWindowWould) {
  ScriptedDialogs dialogs;
  const TableFit fit =
      FitTableFile(kExamples + "p01.txt", kSigmoid,
                   {.initialValueTexts = kStartUpGuesses, .maxItersText = "100"}, dialogs);
  ASSERT_TRUE(fit.outcome.has_value());
  ASSERT_EQ(fit.outcome->stop, FitCommandStop::Fitted);
  EXPECT_TRUE(dialogs.messages.empty());
  // The table is rewritten with CR LF line ends, as the window's box holds it.
  EXPECT_TRUE(fit.table.starts_with("3.12 0.4515\r\n4.93 0.6907\r\n")) << fit.table;
  EXPECT_EQ(fit.state.NData, 6);
  EXPECT_EQ(fit.state.NParams, 4);
  // The extents come from the smallest and largest x values, 3.12 and 11.19 in this file.
  EXPECT_EQ(fit.state.PlotXMin, 3.12);
  EXPECT_EQ(fit.state.PlotXMax, 11.19);
  // Params counts from 1, so parameters 1 through 4 are compared against the result's.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(fit.state.Params[k], fit.outcome->result->params[k]);
}

TEST(FitTableFile, AFileThatCannotBeReadRunsNoFit) {
  ScriptedDialogs dialogs;
  const TableFit fit = FitTableFile(kExamples + "missing.txt", kSigmoid,
                                    {.initialValueTexts = kStartUpGuesses}, dialogs);
  EXPECT_FALSE(fit.outcome.has_value());
  // Exactly one message is expected, and it must name the file so a user can tell which one
  // failed.
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_NE(dialogs.messages[0].find("missing.txt"), std::string::npos) << dialogs.messages[0];
  // No points are loaded and the table stays empty, even though the model was already set up.
  EXPECT_EQ(fit.state.NData, 0);
  EXPECT_EQ(fit.table, "");
}

TEST(FitTableFile, FitsTheModelItIsGiven) {
  ScriptedDialogs dialogs;
  // A one-term model with one parameter; the extra initial values in kStartUpGuesses are given but
  // only the first is used.
  const std::vector<TermChoice> line = {{1, std::string(CatalogName(1))}};  // a*x
  const TableFit fit =
      FitTableFile(kExamples + "p01.txt", line,
                   {.initialValueTexts = kStartUpGuesses, .maxItersText = "100"}, dialogs);
  ASSERT_TRUE(fit.outcome.has_value());
  ASSERT_EQ(fit.outcome->stop, FitCommandStop::Fitted);
  EXPECT_EQ(fit.state.NTerms, 1);
  EXPECT_EQ(fit.state.NParams, 1);
  // The state reflects the model that was passed in, not the window's default sigmoid.
  EXPECT_EQ(fit.state.EquationText, "y = a * x");
  EXPECT_EQ(fit.outcome->texts->params.size(), 1U);
  EXPECT_TRUE(dialogs.messages.empty());
}

// Several tables calibrated at once, each on its own thread, give what they
// give one after the other: the fit shares no state between runs.
TEST(FitTableFile, RunsOnSeveralThreadsAtOnce) {
  const std::array<std::string, 4> tables = {"p02", "p05", "p07", "p10"};
  // A higher iteration limit than in the tests above, shared unchanged by the serial and the
  // threaded runs.
  const FitCommandSettings settings = {.initialValueTexts = kStartUpGuesses, .maxItersText = "400"};
  std::array<ParamVector, 4> alone{};
  for (size_t i = 0; i < tables.size(); ++i) {
    ScriptedDialogs dialogs;
    alone[i] =
        FitTableFile(kExamples + tables[i] + ".txt", kSigmoid, settings, dialogs).state.Params;
  }
  std::array<ParamVector, 4> together{};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < tables.size(); ++i) {
    // Each thread writes only its own slot of together and has its own dialogs, so the threads
    // write no shared element.
    threads.emplace_back([&, i] {
      ScriptedDialogs dialogs;
      together[i] =
          FitTableFile(kExamples + tables[i] + ".txt", kSigmoid, settings, dialogs).state.Params;
    });
  }
  // All threads are joined before any comparison, so each slot is fully written when it is read.
  for (std::thread& thread : threads) thread.join();
  // The parameters must match exactly, not within a tolerance, since a run's result should not
  // depend on other runs.
  for (size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(together[i], alone[i]) << tables[i];
}

}  // namespace
}  // namespace kalvory
