// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/fit_command.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "data/parser.h"
#include "data/testing/recording_box.h"
#include "fit/model_builder.h"
#include "fit/model_least_squares.h"
#include "fit/simplex.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::RecordingBox;
using Strings = std::vector<std::string>;

// This is the recorder's own event for a plot of re-read points, so an event list shows where step
// 4 ran among the hooks.
constexpr auto& kPlot = RecordingBox::kPlot;
// The hooks write these markers into the same list as the plots and messages, so one list records
// the order of everything.
constexpr char kRebuild[] = "<rebuild model>";
constexpr char kClearResults[] = "<clear results>";
constexpr char kShow[] = "<show result>";
// This must equal the text the command says when step 3 or step 4 stops.
constexpr char kNoSignificantData[] = "No significant data";

// Six points are enough for a fit to run, whereas kThreePoints is not.
constexpr char kSixPoints[] =
    "3.12 0.4515\r\n4.93 0.6907\r\n6.45 1.4997\r\n7.68 2.4041\r\n9.05 2.9753\r\n11.19 3.0990\r\n";
// Rows 1 and 4 hold 4 and 4.0: equal as numbers though not as text, and the check reports them as
// rows 1 and 4.
constexpr char kDuplicatePhTable[] = "4 0.1\r\n5 0.2\r\n6 0.3\r\n4.0 0.4\r\n";
// The header line makes the strict check fail, as the row that uses this table records.
constexpr char kHeaderTable[] = "pH raw\r\n3.12 0.4515\r\n4.93 0.6907\r\n6.45 1.4997\r\n";
// These points pass the check, but after loading there are too few, so the command stops at step 4
// with NData 3.
constexpr char kThreePoints[] = "4.1 0.52\r\n6.3 1.37\r\n8.9 2.81\r\n";
// One guess per slot for the four parameters that the loops over k 1..4 assume.
const Strings kStartUpGuesses = {"0.3", "3.0", "7.0", "0.58"};

// A front end whose every hook writes into the recorder's list of events,
// with the table of a finished earlier fit loaded.
class FitCommandTest : public ::testing::Test {
 protected:
  // The state starts as it would after a finished earlier fit. The box holds the same text, and
  // Params is set to kEarlierParams, so every stop can show that nothing overwrote it.
  void SetUp() override {
    SetUpSigmoidModel(state);
    ParseDataTable(kSixPoints, state);
    recorder.box.SetText(kSixPoints);
    state.Params = kEarlierParams;
  }

  // parameterSlot is left empty, so the command's default mapping applies. onCount stores the
  // count instead of logging it, so lastCount stays -1 unless a search reports.
  FitCommandHooks Hooks() {
    return {
        .emptyInitialValue =
            [this](size_t slot) { Log("<empty slot " + std::to_string(slot) + ">"); },
        .setTriesText = [this](std::string_view text) { Log("<tries " + std::string(text) + ">"); },
        .rebuildModel =
            [this] {
              Log(kRebuild);
              // The rebuild really sets the model up again, so NParams is still 4 after step 5.
              SetUpSigmoidModel(state);
            },
        .clearResults = [this] { Log(kClearResults); },
        .onCount = [this](int32_t count) { lastCount = count; },
        .showResult =
            [this](const CalibrationResult&, const CalibrationTexts&) {
              Log(kShow);
              // Params is copied at the moment of showing, which proves that step 8 wrote it
              // before calling the hook.
              paramsWhenShown = state.Params;
            }};
  }

  // The default maximum of "20" bounds the search, so the successful run ends at its limit after
  // exactly 20 iterations.
  FitCommandOutcome Run(const Strings& guesses, std::string_view tries,
                        std::string_view maxIters = "20") {
    return RunFitCommand(
        state, recorder.box,
        {.initialValueTexts = guesses, .maxItersText = maxIters, .triesText = tries}, Hooks(),
        recorder.dialogs);
  }

  void Log(std::string event) { recorder.events.push_back(std::move(event)); }

  // Slot 0 is unused because parameters count from 1.
  static constexpr ParamVector kEarlierParams = {0.0, 0.421, 3.13, 6.805, 0.846};
  FitState state;
  RecordingBox recorder;
  // -1 is the sentinel for "no count was ever reported".
  int32_t lastCount = -1;
  ParamVector paramsWhenShown{};
};

// nData is 6, from SetUp, unless step 4 re-read the case's table.
struct FailureCase {
  std::string name;
  Strings guesses;
  std::string tries;
  std::string table;  // the data box
  Strings events;     // hooks, plots and messages, in order
  FitCommandStop stop;
  int nData;  // after the command
};

class FitCommandFailureTest : public FitCommandTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// Each stop leaves Params and the count untouched, and its outcome message is the last thing the
// dialogs said.
TEST_P(FitCommandFailureTest, SaysWhyAndLeavesTheResults) {
  const FailureCase& c = GetParam();
  // Only the box takes the case's table; the state keeps its six points until LoadTable runs,
  // which is why rows that stop before step 4 keep nData 6.
  recorder.box.SetText(c.table);
  const FitCommandOutcome outcome = Run(c.guesses, c.tries);
  EXPECT_EQ(outcome.stop, c.stop);
  EXPECT_EQ(recorder.events, c.events);
  // back() needs at least one message, and every row says one.
  EXPECT_EQ(outcome.message, recorder.dialogs.messages.back());
  EXPECT_EQ(state.NData, c.nData);
  EXPECT_EQ(state.Params, kEarlierParams);
  EXPECT_FALSE(outcome.result.has_value());
  EXPECT_FALSE(outcome.texts.has_value());
  EXPECT_EQ(lastCount, -1) << "no search ran";
}

// In "only_the_first_offending_box", the empty slot 1 stops the check before the "abc" in slot 3,
// so nothing is emptied. With the '.' separator, "0,3" is not a number, so slot 0 is emptied. The
// tries text "12abc" causes no tries event. Row names come from each case's name through CaseName.
INSTANTIATE_TEST_SUITE_P(Rows, FitCommandFailureTest,
                         ::testing::Values(
                             // Not even the check of the table runs: its duplicate goes unsaid.
                             FailureCase{"empty_initial_value_stops_before_everything",
                                         {"0.3", "3.0", "", "0.58"},
                                         "3",
                                         kDuplicatePhTable,
                                         {"Please fill initial value..."},
                                         FitCommandStop::InitialValue,
                                         6},
                             FailureCase{"text_initial_value_emptied_before_the_message",
                                         {"0.3", "abc", "7.0", "0.58"},
                                         "10",
                                         kSixPoints,
                                         {"<empty slot 1>", "Please enter non-numeric value..."},
                                         FitCommandStop::InitialValue,
                                         6},
                             FailureCase{"only_the_first_offending_box",
                                         {"0.3", "", "7.0", "abc"},
                                         "10",
                                         kSixPoints,
                                         {"Please fill initial value..."},
                                         FitCommandStop::InitialValue,
                                         6},
                             FailureCase{"regional_comma_is_not_a_number_with_a_point",
                                         {"0,3", "3.0", "7.0", "0.58"},
                                         "10",
                                         kSixPoints,
                                         {"<empty slot 0>", "Please enter non-numeric value..."},
                                         FitCommandStop::InitialValue,
                                         6},
                             FailureCase{"tries_raised_though_the_data_check_fails",
                                         kStartUpGuesses,
                                         "3",
                                         kHeaderTable,
                                         {"<tries 10>", kNoSignificantData},
                                         FitCommandStop::DataTable,
                                         6},
                             FailureCase{"duplicate_ph_said_first",
                                         kStartUpGuesses,
                                         "10",
                                         kDuplicatePhTable,
                                         {"pH value for row  1 and  4 are equal, please change.",
                                          kNoSignificantData},
                                         FitCommandStop::DataTable,
                                         6},
                             FailureCase{"empty_table",
                                         kStartUpGuesses,
                                         "10",
                                         "",
                                         {kNoSignificantData},
                                         FitCommandStop::DataTable,
                                         6},
                             // The loader says it, then the command: the points are re-read.
                             FailureCase{"three_points_said_twice",
                                         kStartUpGuesses,
                                         "12abc",
                                         kThreePoints,
                                         {kNoSignificantData, kNoSignificantData},
                                         FitCommandStop::TooFewPoints,
                                         3}),
                         testing::CaseName());

TEST_F(FitCommandTest, RunsTheStepsInOrderAndShowsTheResultOnceParamsHoldIt) {
  const FitCommandOutcome outcome = Run(kStartUpGuesses, "3");
  ASSERT_EQ(outcome.stop, FitCommandStop::Fitted);
  // The tries field "3" is raised to 10. No dialog message appears because the limit message is
  // returned, not said.
  EXPECT_EQ(recorder.events, (Strings{"<tries 10>", kPlot, kRebuild, kClearResults, kShow}));
  EXPECT_TRUE(recorder.dialogs.messages.empty());
  // LoadTable rewrote the box, but the six points come back as the same text.
  EXPECT_EQ(recorder.box.Text(), kSixPoints);

  ASSERT_TRUE(outcome.result.has_value());
  const CalibrationResult& result = *outcome.result;
  EXPECT_EQ(result.stop, SimplexStop::LimitReached);
  EXPECT_EQ(outcome.message, kLimitMessage);
  // The count of evaluations, divided by kEvaluationsPerIteration with integer division, gives the
  // 20 iterations that the maximum allows.
  EXPECT_EQ(result.iterations, result.count / kEvaluationsPerIteration);
  EXPECT_EQ(result.iterations, 20);
  // The last running count that was reported equals the final count, so onCount saw the end of the
  // search.
  EXPECT_EQ(lastCount, result.count);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(state.Params[k], result.params[k]) << k;
    // paramsWhenShown shows that showResult ran only after Params held the fitted values.
    EXPECT_EQ(paramsWhenShown[k], result.params[k]) << k;
  }
  ASSERT_TRUE(outcome.texts.has_value());
  EXPECT_EQ(outcome.texts->iterations, "20");
  EXPECT_EQ(outcome.texts->params.size(), 4U);
  EXPECT_TRUE(outcome.texts->rms.has_value());
}

TEST_F(FitCommandTest, ReadsAndWritesNumbersWithTheRegionalSeparator) {
  const Strings guesses = {"0,3", "3,0", "7,0", "0,58"};
  // Empty hooks: no event is logged, and the default slot mapping applies.
  const FitCommandOutcome outcome =
      RunFitCommand(state, recorder.box,
                    {.initialValueTexts = guesses, .maxItersText = "0.1", .decimalSeparator = ","},
                    {}, recorder.dialogs);
  // The ',' separator had to pass step 1's check and step 6's reading, and step 8 writes it back
  // into the texts.
  ASSERT_EQ(outcome.stop, FitCommandStop::Fitted);
  // No evaluations: vertex 1 is the vector of initial values.
  EXPECT_EQ(outcome.texts->params, (Strings{"0,3", "3,0", "7,0", "0,58"}));
  // "0,58" was read as 0.58.
  EXPECT_EQ(state.Params[4], 0.58);
}

TEST_F(FitCommandTest, ParametersReadTheInitialValuesOfTheirSlots) {
  const Strings guesses = {"0.58", "7.0", "3.0", "0.3"};
  FitCommandHooks hooks;
  // Parameter k reads slot 4 - k: parameter 1 reads "0.3" from slot 3, and parameter 4 reads
  // "0.58" from slot 0.
  hooks.parameterSlot = [](int k) { return 4 - k; };
  const FitCommandOutcome outcome =
      RunFitCommand(state, recorder.box, {.initialValueTexts = guesses, .maxItersText = "0"}, hooks,
                    recorder.dialogs);
  ASSERT_EQ(outcome.stop, FitCommandStop::Fitted);
  // With maximum "0", Params equals the start in model order, exactly.
  EXPECT_EQ(state.Params, (ParamVector{0.0, 0.3, 3.0, 7.0, 0.58}));
}

TEST_F(FitCommandTest, AParameterWithoutAnInitialValueStopsBeforeTheSearch) {
  FitCommandHooks hooks = Hooks();
  // Parameter 4 has no slot, so steps 1 to 5 run (plot, rebuild, clear) before step 6 stops.
  hooks.parameterSlot = [](int k) { return k == 4 ? -1 : k - 1; };
  const FitCommandOutcome outcome = RunFitCommand(
      state, recorder.box, {.initialValueTexts = kStartUpGuesses}, hooks, recorder.dialogs);
  EXPECT_EQ(outcome.stop, FitCommandStop::NoInitialValue);
  const std::string message = MissingInitialValuesMessage(4);
  EXPECT_EQ(message, "The model has 4 parameters, and each needs an initial value");
  EXPECT_EQ(recorder.events, (Strings{kPlot, kRebuild, kClearResults, message}));
  EXPECT_EQ(lastCount, -1);
  EXPECT_EQ(state.Params, kEarlierParams);
}

TEST_F(FitCommandTest, AModelTheSearchCannotTakeIsSaid) {
  const Strings guesses(10, "1.5");
  FitCommandHooks hooks = Hooks();
  // The replaced hook logs nothing, so no kRebuild event appears. It only raises NParams above
  // what the search takes.
  hooks.rebuildModel = [this] { state.NParams = kMaxSimplexParams + 1; };
  const FitCommandOutcome outcome =
      RunFitCommand(state, recorder.box, {.initialValueTexts = guesses}, hooks, recorder.dialogs);
  EXPECT_EQ(outcome.stop, FitCommandStop::Refused);
  EXPECT_EQ(outcome.message, kTooManyParamsMessage);
  EXPECT_EQ(recorder.events, (Strings{kPlot, kClearResults, std::string(kTooManyParamsMessage)}));
  EXPECT_EQ(state.Params, kEarlierParams);
}

// Least squares from the sigmoid's self-start is the self-started fit of
// the same points, bit for bit, whatever the initial-value fields say; its
// start is what the analysis refines from, and its message is always said.
TEST_F(FitCommandTest, LeastSquaresFromTheSelfStartIsTheSelfStartedFit) {
  // These fields lie far from the points; the self-start replaces them, as the check on
  // (*outcome.initial)[1] shows.
  const Strings farOff = {"12.5", "-3.0", "1.25", "7.5"};
  const FitCommandOutcome outcome = RunFitCommand(
      state, recorder.box,
      {.initialValueTexts = farOff, .method = FitMethod::LeastSquares, .selfStart = true}, Hooks(),
      recorder.dialogs);
  ASSERT_EQ(outcome.stop, FitCommandStop::Fitted);
  // XData and YData count from 1, so elements 1..NData are copied to call the least-squares fit
  // directly.
  const std::vector<double> x(state.XData.begin() + 1, state.XData.begin() + 1 + state.NData);
  const std::vector<double> y(state.YData.begin() + 1, state.YData.begin() + 1 + state.NData);
  const LeastSquaresResult expected = FitSigmoidLeastSquares(x, y);
  ASSERT_EQ(expected.stop, LeastSquaresStop::Converged);
  const CalibrationResult& result = *outcome.result;
  EXPECT_EQ(result.method, FitMethod::LeastSquares);
  // The direct fit's vector is compared after ModelOrder maps the command's parameters.
  EXPECT_EQ(ModelOrder(result.params, 4), expected.params);
  EXPECT_EQ(result.sumOfSquares, expected.sumOfSquares);
  EXPECT_EQ(result.count, expected.evaluations);
  EXPECT_EQ(result.iterations, expected.iterations);
  EXPECT_EQ(result.message, expected.message);
  EXPECT_EQ(outcome.texts->message, expected.message);
  EXPECT_EQ(state.Params, result.params);
  EXPECT_NE((*outcome.initial)[1], 12.5) << "the self-start, not the fields";
  EXPECT_TRUE(outcome.usable);
  // No running count: the fit is over before a front end could show one.
  EXPECT_EQ(lastCount, -1);
}

// Without the self-start (or for another model) least squares starts from
// the fields, and a field that is no number stops it as it stops the search.
TEST_F(FitCommandTest, LeastSquaresStartsFromTheFieldsWithoutTheSelfStart) {
  // Without selfStart, outcome.initial is exactly these fields.
  const Strings start = {"0.45", "3.1", "6.9", "0.6"};
  const FitCommandOutcome outcome = RunFitCommand(
      state, recorder.box, {.initialValueTexts = start, .method = FitMethod::LeastSquares}, Hooks(),
      recorder.dialogs);
  ASSERT_EQ(outcome.stop, FitCommandStop::Fitted);
  EXPECT_EQ(ModelOrder(*outcome.initial, 4), (std::vector<double>{0.45, 3.1, 6.9, 0.6}));
  EXPECT_EQ(outcome.result->stop, SimplexStop::Converged);

  // The same state is used again: step 1 stops at slot 1 whatever the method is.
  const FitCommandOutcome bad = RunFitCommand(
      state, recorder.box,
      {.initialValueTexts = Strings{"0.45", "x", "6.9", "0.6"}, .method = FitMethod::LeastSquares},
      Hooks(), recorder.dialogs);
  EXPECT_EQ(bad.stop, FitCommandStop::InitialValue);
}

// Points without a transition give the self-start nothing to read: the
// command stops before any fit, with the reason, and keeps the earlier result.
TEST_F(FitCommandTest, PointsWithoutATransitionGiveNoSelfStart) {
  // Every row has the same y value, so there is no transition for the self-start to read.
  constexpr char kFlat[] = "3.1 0.52\r\n4.7 0.52\r\n6.2 0.52\r\n7.9 0.52\r\n9.3 0.52\r\n";
  recorder.box.SetText(kFlat);
  const FitCommandOutcome outcome = RunFitCommand(
      state, recorder.box,
      {.initialValueTexts = kStartUpGuesses, .method = FitMethod::LeastSquares, .selfStart = true},
      Hooks(), recorder.dialogs);
  EXPECT_EQ(outcome.stop, FitCommandStop::Refused);
  EXPECT_FALSE(outcome.message.empty());
  // The reason is said last, after the plot, rebuild and clear events of steps 4 and 5.
  EXPECT_EQ(recorder.events.back(), outcome.message);
  EXPECT_EQ(state.Params, kEarlierParams);
}

}  // namespace
}  // namespace kalvory
