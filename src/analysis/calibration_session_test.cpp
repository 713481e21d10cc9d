// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/calibration_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/testing/tables.h"
#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// What happens to a session, one step of a case.
struct Step {
  // A step's kind sets how FitOf builds its fit: FailedFit clears usable, and FlaggedFit adds a
  // kWarningBetterFitExists warning, one of the two codes FlaggingWarnings counts. ReadLastFit
  // uses no table, so its cases pass an empty one.
  enum Kind { UsableFit, FailedFit, FlaggedFit, ReadLastFit, OpenFile, Edit } kind;
  std::string table;  // the fit's or the edited table; the opened file's name
};

// What the session says after the last step.
struct Expected {
  // The whole menu state is compared with ==, so every field of CalibrationMenuState must match
  // the case's constant.
  CalibrationMenuState menu;
  bool stale = false;
  bool notice = false;
  // The session is first checked only for whether it has a calibration for reading; only when this
  // is set must that calibration's file name equal it.
  const char* readingFile = nullptr;  // nullptr: no calibration for reading
  // Checked against the test's own note of the last table whose fit Fitted accepted, not against
  // anything the session reports.
  const char* keptTable = nullptr;    // the table of the kept fit; nullptr: none
};

struct SessionCase {
  std::string name;
  std::vector<Step> steps;
  Expected expected;
};

// Every fit comes from the same example table, "p03". Cases tell fits apart only by the table text
// and the moment string they pass to Fitted.
FittedCalibration FitOf(bool usable, bool flagged = false) {
  FittedCalibration fit = testing::FittedExampleCalibration("p03");
  fit.usable = usable;
  if (flagged) fit.analysis.warnings.push_back({kWarningBetterFitExists, "stopped short"});
  return fit;
}

class CalibrationSessionTest : public ::testing::TestWithParam<SessionCase> {};

// A fresh session takes the steps in order. The test then checks the menu, staleness, the
// failed-fit notice, the calibration for reading and the kept fit against the case.
TEST_P(CalibrationSessionTest, FollowsTheFitsAndFiles) {
  CalibrationSession session;
  std::string keptTable;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::UsableFit:
      case Step::FailedFit:
      case Step::FlaggedFit:
        // Each fit is made at a moment of its own.
        if (session.Fitted(FitOf(step.kind != Step::FailedFit, step.kind == Step::FlaggedFit),
                           {.tableText = step.table}, "made with " + step.table)) {
          // The table is noted only when Fitted returns true, so a failed fit leaves keptTable
          // naming the fit kept before it.
          keptTable = step.table;
        }
        break;
      case Step::ReadLastFit:
        session.UseLastFitForReading();
        break;
      case Step::OpenFile:
        // The opened calibration is a usable fit's, with the step's table string as its file name,
        // for example "p03.json".
        session.Opened(FitOf(true).analysis.calibration, step.table);
        break;
      case Step::Edit:
        // The return value says whether staleness changed. The companion test checks it, and here
        // it is ignored.
        session.Compare({.tableText = step.table});
        break;
    }
  }
  const Expected& expected = GetParam().expected;
  EXPECT_EQ(session.Menu(), expected.menu);
  EXPECT_EQ(session.Stale(), expected.stale);
  EXPECT_EQ(session.FailedFitNotice().has_value(), expected.notice);
  // An ASSERT rather than an EXPECT, so Reading() is dereferenced below only when both sides agree
  // it exists.
  ASSERT_EQ(session.Reading() != nullptr, expected.readingFile != nullptr);
  if (expected.readingFile) {
    EXPECT_EQ(session.Reading()->fileName, expected.readingFile);
  }
  // Same guard for LastFit(). It also ties a null keptTable to the session keeping no fit at all.
  ASSERT_EQ(session.LastFit() != nullptr, expected.keptTable != nullptr);
  if (expected.keptTable) {
    EXPECT_EQ(keptTable, expected.keptTable);
    // A failed fit leaves the kept fit's moment, as it leaves the fit.
    EXPECT_EQ(session.LastFitMadeAt(), "made with " + keptTable);
  }
}

// Default-constructed, every menu entry is off, as for a session that has neither a fit nor a
// file.
constexpr CalibrationMenuState kNothing{};
// An opened file gives a calibration to read with, but no fit to show details of, save or add to
// history.
constexpr CalibrationMenuState kReadOnly{.read = true, .convert = true};
constexpr CalibrationMenuState kAll{
    .details = true, .read = true, .save = true, .addToHistory = true, .convert = true};
// A flagged fit alone: Read pH asks before it reads with it, and Convert Log,
// which reads with the calibration for reading, waits.
constexpr CalibrationMenuState kAllButConvert{
    .details = true, .read = true, .save = true, .addToHistory = true, .convert = false};

// Expected fields run menu, stale, notice, readingFile, keptTable. Take the edited-table case: t1
// is kept, and the edit to t2 makes it stale. The failed fit of t2 keeps nothing, so t1 is still
// compared against t2 and stays stale, now with the notice.
INSTANTIATE_TEST_SUITE_P(
    Steps, CalibrationSessionTest,
    ::testing::Values(
        SessionCase{"nothing_yet", {}, {kNothing}},
        SessionCase{"a_usable_fit_is_kept_and_read_with",
                    {{Step::UsableFit, "t1"}},
                    {kAll, false, false, "", "t1"}},
        SessionCase{"a_failed_first_fit_keeps_nothing_and_says_why",
                    {{Step::FailedFit, "t1"}},
                    {kNothing, false, true}},
        SessionCase{"a_failed_fit_leaves_the_one_before",
                    {{Step::UsableFit, "t1"}, {Step::FailedFit, "t2"}},
                    {kAll, false, true, "", "t1"}},
        SessionCase{"the_next_usable_fit_clears_the_notice",
                    {{Step::FailedFit, "t1"}, {Step::UsableFit, "t2"}},
                    {kAll, false, false, "", "t2"}},
        SessionCase{"an_opened_file_is_read_with_and_the_fit_stays",
                    {{Step::UsableFit, "t1"}, {Step::OpenFile, "p03.json"}},
                    {kAll, false, false, "p03.json", "t1"}},
        SessionCase{"a_file_opened_before_any_fit_enables_read_only",
                    {{Step::OpenFile, "p03.json"}},
                    {kReadOnly, false, false, "p03.json"}},
        SessionCase{"a_fit_after_a_file_is_read_with",
                    {{Step::OpenFile, "p03.json"}, {Step::UsableFit, "t1"}},
                    {kAll, false, false, "", "t1"}},
        SessionCase{"an_edit_makes_the_fit_stale",
                    {{Step::UsableFit, "t1"}, {Step::Edit, "t1 edited"}},
                    {kAll, true, false, "", "t1"}},
        SessionCase{"undoing_the_edit_makes_it_current_again",
                    {{Step::UsableFit, "t1"}, {Step::Edit, "t1 edited"}, {Step::Edit, "t1"}},
                    {kAll, false, false, "", "t1"}},
        SessionCase{"a_failed_fit_of_an_edited_table_leaves_it_stale",
                    {{Step::UsableFit, "t1"}, {Step::Edit, "t2"}, {Step::FailedFit, "t2"}},
                    {kAll, true, true, "", "t1"}},
        SessionCase{"a_flagged_fit_is_kept_but_not_read_with",
                    {{Step::FlaggedFit, "t1"}},
                    {kAllButConvert, false, false, nullptr, "t1"}},
        SessionCase{"a_flagged_fit_leaves_the_calibration_read_with_before",
                    {{Step::OpenFile, "p03.json"}, {Step::FlaggedFit, "t1"}},
                    {kAll, false, false, "p03.json", "t1"}},
        SessionCase{"a_flagged_fit_is_read_with_at_the_users_word",
                    {{Step::FlaggedFit, "t1"}, {Step::ReadLastFit, ""}},
                    {kAll, false, false, "", "t1"}},
        SessionCase{"a_usable_fit_after_a_flagged_one_is_read_with",
                    {{Step::FlaggedFit, "t1"}, {Step::UsableFit, "t2"}},
                    {kAll, false, false, "", "t2"}},
        SessionCase{"a_new_fit_is_current",
                    {{Step::UsableFit, "t1"}, {Step::Edit, "t2"}, {Step::UsableFit, "t2"}},
                    {kAll, false, false, "", "t2"}}),
    testing::CaseName());

// Compare returns true only when staleness flips. With no kept fit it is false. Matching t1 gives
// false, since the fit is current. modelChoice 2 gives true, since the fit turns stale. A
// different termsChoice gives false, since the fit is already stale. The plain t1 again gives
// true, since the fit is current again.
TEST(CalibrationSession, ComparingSaysWhenTheStaleStateChanges) {
  CalibrationSession session;
  EXPECT_FALSE(session.Compare({.tableText = "t2"}));  // nothing kept, nothing to compare
  session.Fitted(FitOf(true), {.tableText = "t1", .modelChoice = 0, .termsChoice = 0},
                 "2024-03-05T14:07:00+01:00");
  EXPECT_FALSE(session.Compare({.tableText = "t1"}));
  EXPECT_TRUE(session.Compare({.tableText = "t1", .modelChoice = 2}));
  EXPECT_FALSE(session.Compare({.tableText = "t1", .termsChoice = 1}));  // still stale
  EXPECT_TRUE(session.Compare({.tableText = "t1"}));
}

}  // namespace
}  // namespace kalvory
