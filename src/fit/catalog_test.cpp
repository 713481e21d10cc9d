// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "base/testing/case_name.h"
#include "base/testing/scripted_dialogs.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::ScriptedDialogs;

// Registers all 24 entries in order, so CatalogCount is 24 and the entry indices match TermKind.
FitState RegisteredCatalogue() {
  FitState state;
  for (std::string_view registration : kCatalogRegistrations) AddTerm(state, registration);
  return state;
}

// A one- or more-term model over the catalogue, parameters numbered on from 1.
FitState ModelOf(std::initializer_list<std::string_view> names) {
  FitState state = RegisteredCatalogue();
  // Each term starts right after the parameters of the one before: {"a*x", "a*Exp(bx)"} gives
  // starts 1 and 2 and NParams = 3.
  int start = 1;
  for (std::string_view name : names) {
    ++state.NTerms;
    state.TermName[state.NTerms] = std::string(name);
    state.TermStart[state.NTerms] = start;
    // The count is read at the index FindTerm gives, so each name must be spelled as registered.
    start += CatalogParamCount(state, static_cast<int>(FindTerm(name)));
  }
  state.NParams = start - 1;
  return state;
}

ParamVector Params(std::initializer_list<double> values) {
  // Slot 0 and every slot after the given values stay 0.
  ParamVector p{};
  int j = 1;
  for (double v : values) p[j++] = v;
  return p;
}

TEST(AddTerm, RegistersTheCatalogue) {
  FitState state;
  std::vector<std::string> names;
  for (std::string_view registration : kCatalogRegistrations) {
    names.push_back(AddTerm(state, registration));
  }
  EXPECT_EQ(state.CatalogCount, 24);
  // Field 1 of "a, 1,a" is " 1", which still reads as the leading number 1.
  EXPECT_EQ(names[0], "a");  // the blank after the comma belongs to the count
  EXPECT_EQ(state.CatalogParamCount[0], 1);
  EXPECT_EQ(names[kSigmoidIndex], "((a-b)/(1+Exp((x-c)/d)))+b");
  EXPECT_EQ(state.CatalogParamCount[kSigmoidIndex], 4);
  EXPECT_EQ(state.CatalogMarkup[kSigmoidIndex],
            "sinv (I(R min) - I(R max)) inv 1+Exp((X-pH0)/dpH) einv + I(R max)");
  EXPECT_EQ(state.CatalogMarkup[6], "sinv       1 inv a + b*x + c * x sup 2 einv");
  EXPECT_EQ(names[23], "a*Cos(bx+c)^d");
  // Each returned name maps back to its own index, so no name shadows a later one in the
  // first-match search.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(FindTerm(names[i]), static_cast<TermKind>(i)) << i;
}

TEST(AddTerm, KeepsFieldsUntrimmedAndRefusesMalformedEntries) {
  FitState state;
  // The fourth field is dropped, and the blanks of the name and the markup are kept.
  EXPECT_EQ(AddTerm(state, " b ,2.5, m ,extra"), " b ");
  EXPECT_EQ(state.CatalogParamCount[0], 2);  // 2.5 rounds to the even 2
  EXPECT_EQ(state.CatalogMarkup[0], " m ");
  // Only two fields.
  EXPECT_THROW(AddTerm(state, "a,1"), std::invalid_argument);
  // Marks the catalogue full, so even a well-formed entry is refused.
  state.CatalogCount = kCatalogCapacity;
  EXPECT_THROW(AddTerm(state, "a,1,a"), std::length_error);
}

struct TermCase {
  const char* name;
  const char* term;
  // 1-based, built with Params.
  ParamVector p;
  double x;
  double expected;
};

class TermFormulaTest : public ::testing::TestWithParam<TermCase> {};

// Each case builds a one-term model and evaluates it directly.
TEST_P(TermFormulaTest, EvaluatesAsWritten) {
  const TermCase& c = GetParam();
  ScriptedDialogs dialogs;
  const FitState state = ModelOf({c.term});
  const double value = EvalFunction(ResolveModel(state), c.p, c.x, dialogs);
  // NaN never compares equal, so NaN cases are checked with isnan.
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(value)) << value;
  } else {
    // EXPECT_DOUBLE_EQ allows a few units in the last place; exact sentinels such as 1.0 and 1e30
    // still have to match.
    EXPECT_DOUBLE_EQ(value, c.expected);
  }
  // No case, failing ones included, may raise the "Missing function" dialog.
  EXPECT_TRUE(dialogs.messages.empty());
}

// A quiet NaN, used only to mark cases whose value must be NaN.
const double kNaN = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Catalogue, TermFormulaTest,
    ::testing::Values(
        TermCase{"constant", "a", Params({0.312}), 5.0, 0.312},
        TermCase{"linear", "a*x", Params({0.312}), 2.0, 0.624},
        TermCase{"reciprocal_at_zero", "a/x", Params({2.0}), 0.0, 2e30},
        TermCase{"hyperbola_zero_denominator", "1/(a+bx)", Params({-6, 2}), 3.0, 1e30},
        TermCase{"hyperbola_power", "1/(a+bx)^c", Params({1, 2, 2}), 1.5, 1.0 / 16.0},
        TermCase{"hyperbola_of_power", "1/(a+bx^c)", Params({1, 2, 3}), 2.0, 1.0 / 17.0},
        TermCase{"quadratic_inverse", "1/(a+bx + cx^2)", Params({1, 2, 3}), 2.0, 1.0 / 17.0},
        TermCase{"power_negative_base_integral", "a*x^b", Params({1, 2}), -3.0, 9.0},
        TermCase{"power_fails", "a*x^b", Params({1, 0.5}), -2.0, 1.0},
        TermCase{"power_overflow_fails", "a*x^b", Params({1, 400}), 10.0, 1.0},
        TermCase{"shifted_power", "a*(b+x)^c", Params({2, 1, 3}), 1.0, 16.0},
        TermCase{"power_of_linear", "a*x^(bx)", Params({2, 1}), 2.0, 8.0},
        TermCase{"power_of_reciprocal", "a*x^(b/x)", Params({1, 4}), 2.0, 4.0},
        TermCase{"saturation", "a*x/(b+x)", Params({3, 1}), 2.0, 2.0},
        TermCase{"exponential", "a*Exp(bx)", Params({2, 0.5}), 2.0, 2.0 * std::exp(1.0)},
        TermCase{"exponential_overflow_flows_on", "a*Exp(bx)", Params({2, 1000}), 2.0, INFINITY},
        TermCase{"exponential_of_reciprocal", "a*Exp(b/x)", Params({2, 1}), 1.0,
                 2.0 * std::exp(1.0)},
        TermCase{"exponential_rise", "a*(1-b*Exp(cx))", Params({2, 0.5, 0}), 7.0, 1.0},
        TermCase{"logistic", "a/(1+Exp(b-cx))", Params({3, 2, 1}), 2.0, 1.5},
        TermCase{"sigmoid_at_midpoint", "((a-b)/(1+Exp((x-c)/d)))+b",
                 Params({0.312, 2.941, 7.083, 0.587}), 7.083, (0.312 + 2.941) / 2 + 1e-30},
        TermCase{"sigmoid_zero_width_is_nan", "((a-b)/(1+Exp((x-c)/d)))+b",
                 Params({0.3, 3.0, 7.0, 0.0}), 7.0, kNaN},
        TermCase{"gaussian", "a*exp(-((x-b)^2/c^2))", Params({2, 1, 2}), 3.0, 2.0 * std::exp(-1.0)},
        TermCase{"logarithm_of_negative_x", "a+b*Ln(x)", Params({1, 2}), -1.0, 1.0},
        TermCase{"logarithm_inverse", "1/(a+b*Ln(x))", Params({1, 2}), std::exp(1.0), 1.0 / 3.0},
        TermCase{"logarithm_inverse_at_zero", "1/(a+b*Ln(x))", Params({1, 0}), 0.0, 1.0},
        TermCase{"sine", "a*Sin(bx+c)", Params({2, 1, 0}), M_PI / 2, 2.0},
        TermCase{"cosine", "a*Cos(bx+c)", Params({2, 1, 0}), 0.0, 2.0},
        TermCase{"sine_power", "a*Sin(bx+c)^d", Params({2, 1, 0, 2}), M_PI / 2, 2.0},
        TermCase{"cosine_power_fails", "a*Cos(bx+c)^d", Params({2, 1, 0, 0.5}), M_PI, 1.0}),
    testing::CaseName());

// With NTerms = 0 the parameters are never read.
TEST(EvalFunction, NoTermsGiveZero) {
  ScriptedDialogs dialogs;
  const FitState state = RegisteredCatalogue();
  EXPECT_EQ(EvalFunction(ResolveModel(state), Params({1, 2}), 3.0, dialogs), 0.0);
}

TEST(EvalFunction, SumsTermsWithTheirOwnParameters) {
  ScriptedDialogs dialogs;
  const FitState state = ModelOf({"a*x", "a*Exp(bx)"});
  EXPECT_EQ(state.TermStart[2], 2);
  // The second term reads b from slot 3 and a from slot 2, so the exponent is 0.25 * 2.
  EXPECT_DOUBLE_EQ(EvalFunction(ResolveModel(state), Params({1.5, 2.0, 0.25}), 2.0, dialogs),
                   1.5 * 2.0 + 2.0 * std::exp(0.25 * 2.0));
}

TEST(EvalFunction, AFailingTermDiscardsTheWholeSum) {
  ScriptedDialogs dialogs;
  const FitState state = ModelOf({"a", "a*x^b"});
  // The 100 from the first term is lost; the failing power alone sets the result.
  EXPECT_EQ(EvalFunction(ResolveModel(state), Params({100, 1, 0.5}), -2.0, dialogs), 1.0);
}

TEST(EvalFunction, AnUnknownTermShowsMissingFunctionAtEveryCall) {
  ScriptedDialogs dialogs;
  FitState state = ModelOf({"a", "a*x"});
  // FindTerm matches blanks exactly.
  state.TermName[2] = "a ";  // a trailing blank matches nothing
  // Resolving once shows that the message comes from evaluation, not from resolution.
  const Model model = ResolveModel(state);
  EXPECT_EQ(EvalFunction(model, Params({1, 2}), 1.0, dialogs), 1e20);
  EXPECT_EQ(EvalFunction(model, Params({1, 2}), 2.0, dialogs), 1e20);
  // One dialog per call, with no deduplication.
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Missing function", "Missing function"}));
}

TEST(EvalFunction, AFailureBeforeAnUnknownTermWins) {
  ScriptedDialogs dialogs;
  FitState state = ModelOf({"a*x^b", "a"});
  state.TermName[2] = "nothing";
  // The first term fails at x = -2 with exponent 0.5 and returns before the unknown second term is
  // reached.
  EXPECT_EQ(EvalFunction(ResolveModel(state), Params({1, 0.5, 3}), -2.0, dialogs), 1.0);
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace kalvory
