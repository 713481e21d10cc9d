// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/model_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "fit/catalog.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// One relettering case: the markup, the start letter number, and the text ReletterMarkup must
// give.
struct ReletterCase {
  std::string name;
  std::string markup;
  int32_t start;
  std::string expected;
};

class ReletterTest : public ::testing::TestWithParam<ReletterCase> {};

TEST_P(ReletterTest, LettersTheParametersFromStart) {
  EXPECT_EQ(ReletterMarkup(GetParam().markup, GetParam().start), GetParam().expected);
}

// "back10 a" from 2: c becomes d, then b becomes c, then a becomes b, giving "cbdk10 b". The "A"
// in the last case is not a lowercase a, so only the second letter moves, to "e".
INSTANTIATE_TEST_SUITE_P(
    Markups, ReletterTest,
    ::testing::Values(ReletterCase{"first_term_unchanged", "a * (1 - b * Exp(c*x))", 1,
                                   "a * (1 - b * Exp(c*x))"},
                      // In the order a, b, c, d all three would end up as "e".
                      ReletterCase{"after_a_one_parameter_term", "a * (1 - b * Exp(c*x))", 2,
                                   "b * (1 - c * Exp(d*x))"},
                      ReletterCase{"keywords_and_words_too", "back10 a", 2, "cbdk10 b"},
                      ReletterCase{"capitals_untouched", "A + a", 5, "A + e"}),
    testing::CaseName());

class RebuildModelTest : public ::testing::Test {
 protected:
  // Every test gets a new FitState with the whole catalogue registered before it runs.
  void SetUp() override {
    for (std::string_view registration : kCatalogRegistrations) AddTerm(state, registration);
  }
  FitState state;
};

TEST_F(RebuildModelTest, NoTermGivesTheBareEquation) {
  // A stale count, so the test shows that RebuildModel resets NParams rather than keeping it.
  state.NParams = 7;
  EXPECT_TRUE(RebuildModel(state, {}).empty());
  EXPECT_EQ(state.EquationText, "y = ");
  EXPECT_EQ(state.NParams, 0);
}

// EquationText is built from the entry's catalogue markup, while TermName takes the choice's name,
// so the two texts differ.
TEST_F(RebuildModelTest, TheSigmoidIsTheWindowsModel) {
  const std::vector<TermChoice> terms = {{kSigmoidIndex, std::string(CatalogName(kSigmoidIndex))}};
  EXPECT_EQ(RebuildModel(state, terms), std::vector<int32_t>{4});
  EXPECT_EQ(state.EquationText,
            "y = sinv (I(R min) - I(R max)) inv 1+Exp((X-pH0)/dpH) einv + I(R max)");
  EXPECT_EQ(state.NParams, 4);
  EXPECT_EQ(state.TermName[1], "((a-b)/(1+Exp((x-c)/d)))+b");
  EXPECT_EQ(state.TermStart[1], 1);
}

TEST_F(RebuildModelTest, LaterTermsContinueTheLettering) {
  // Entry 0 has one parameter and entry 14 has three, so the second term starts at slot 2 and its
  // a, b, c become b, c, d.
  const std::vector<TermChoice> terms = {{0, "a"}, {14, "a*(1-b*Exp(cx))"}};
  EXPECT_EQ(RebuildModel(state, terms), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(state.EquationText, "y = a + b * (1 - c * Exp(d*x))");
  EXPECT_EQ(state.NParams, 4);
  EXPECT_EQ(state.TermStart[2], 2);
  EXPECT_EQ(state.TermName[2], "a*(1-b*Exp(cx))");
}

TEST_F(RebuildModelTest, ATermWithoutSelectionAddsNothing) {
  // With nothing selected the count is 0 and the markup is empty, yet the slot vector still gets
  // one entry, 0.
  const std::vector<TermChoice> terms = {{-1, ""}};
  EXPECT_EQ(RebuildModel(state, terms), std::vector<int32_t>{0});
  EXPECT_EQ(state.EquationText, "y = ");
  EXPECT_EQ(state.NParams, 0);
}

TEST(SetUpModel, RegistersTheCatalogueOnceAndCountsTheTerms) {
  FitState state;
  const std::vector<TermChoice> terms = {{0, "a"}, SigmoidTerm()};
  // One parameter plus the sigmoid's four gives 5; the registration list adds 24 entries.
  SetUpModel(state, terms);
  EXPECT_EQ(state.CatalogCount, 24);
  EXPECT_EQ(state.NTerms, 2);
  EXPECT_EQ(state.NParams, 5);
  // A second set-up finds the catalogue filled and leaves CatalogCount at 24.
  SetUpSigmoidModel(state);
  EXPECT_EQ(state.CatalogCount, 24);
  EXPECT_EQ(state.NTerms, 1);
  EXPECT_EQ(state.NParams, 4);
  EXPECT_EQ(state.TermName[1], "((a-b)/(1+Exp((x-c)/d)))+b");

  // One sigmoid more than allowed: the extra term is dropped, and each kept term adds four
  // parameters.
  const std::vector<TermChoice> tooMany(kMaxTerms + 1, SigmoidTerm());
  SetUpModel(state, tooMany);
  EXPECT_EQ(state.NTerms, kMaxTerms);
  EXPECT_EQ(state.NParams, 4 * kMaxTerms);
}

TEST(StartUpInitialValueTexts, WriteTheStartUpValuesInTheInitialValuePattern) {
  using Texts = std::array<std::string, kSlotsPerTerm>;
  // Only the separator changes between the two calls.
  EXPECT_EQ(StartUpInitialValueTexts("."), (Texts{"0.3", "3.0", "7.0", "0.58"}));
  EXPECT_EQ(StartUpInitialValueTexts(","), (Texts{"0,3", "3,0", "7,0", "0,58"}));
}

}  // namespace
}  // namespace kalvory
