// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/dialogs.h"
#include "base/fit_state.h"

namespace kalvory {

// The model catalogue: each registration string holds three comma-separated
// fields, the name that evaluation matches, the parameter count and the
// display markup of the equation typesetter.
inline constexpr std::array<std::string_view, 24> kCatalogRegistrations = {
    "a, 1,a",
    "a*x, 1,a * x",
    "a/x, 1,sinv a inv x einv",
    "1/(a+bx),2,sinv   1 inv a + b*x einv",
    "1/(a+bx)^c,3,sinv    1 inv (a + b*x) sup c einv",
    "1/(a+bx^c),3,sinv   1 inv a + b*x sup c einv",
    "1/(a+bx + cx^2),3,sinv       1 inv a + b*x + c * x sup 2 einv",
    "a*x^b,2,a * x sup b",
    "a*(b+x)^c,3,a * (b + x) sup c",
    "a*x^(bx),2,a * x sup b*x",
    "a*x^(b/x),2,a * x sup b/x",
    "a*x/(b+x),2,sinv a * x inv b + x einv",
    "a*Exp(bx),2,a * Exp(b*x)",
    "a*Exp(b/x),2,a * Exp(b/x)",
    "a*(1-b*Exp(cx)),3,a * (1 - b * Exp(c*x))",
    "a/(1+Exp(b-cx)),3,sinv     a inv 1+Exp(b-cx) einv",
    "((a-b)/(1+Exp((x-c)/d)))+b,4,sinv (I(R min) - I(R max)) inv 1+Exp((X-pH0)/dpH) einv + "
    "I(R max)",
    "a*exp(-((x-b)^2/c^2)),3,a * Exp(-((x-b) sup 2 / c sup 2 ))",
    "a+b*Ln(x),2,a + b * Ln(x)",
    "1/(a+b*Ln(x)),2,sinv    1 inv a + b*Ln(x) einv",
    "a*Sin(bx+c),3,a * Sin(bx+c)",
    "a*Cos(bx+c),3,a * Cos(bx+c)",
    "a*Sin(bx+c)^d,4,a * Sin(bx+c) sup d",
    "a*Cos(bx+c)^d,4,a * Cos(bx+c) sup d",
};

// Catalogue index of the pH sensor's sigmoid, the window's model.
inline constexpr int kSigmoidIndex = 16;

// The catalogue entries in registration order; Missing stands for a term name
// that matches none of them.
enum class TermKind : uint8_t {
  Constant,                 // a
  Linear,                   // a*x
  Reciprocal,               // a/x
  Hyperbola,                // 1/(a+bx)
  HyperbolaPower,           // 1/(a+bx)^c
  HyperbolaOfPower,         // 1/(a+bx^c)
  QuadraticInverse,         // 1/(a+bx + cx^2)
  Power,                    // a*x^b
  ShiftedPower,             // a*(b+x)^c
  PowerOfLinear,            // a*x^(bx)
  PowerOfReciprocal,        // a*x^(b/x)
  Saturation,               // a*x/(b+x)
  Exponential,              // a*Exp(bx)
  ExponentialOfReciprocal,  // a*Exp(b/x)
  ExponentialRise,          // a*(1-b*Exp(cx))
  Logistic,                 // a/(1+Exp(b-cx))
  Sigmoid,                  // ((a-b)/(1+Exp((x-c)/d)))+b
  Gaussian,                 // a*exp(-((x-b)^2/c^2))
  Logarithm,                // a+b*Ln(x)
  LogarithmInverse,         // 1/(a+b*Ln(x))
  Sine,                     // a*Sin(bx+c)
  Cosine,                   // a*Cos(bx+c)
  SinePower,                // a*Sin(bx+c)^d
  CosinePower,              // a*Cos(bx+c)^d
  Missing,
};
inline constexpr int kTermKindCount = static_cast<int>(TermKind::Missing);

// Registers one catalogue entry at index CatalogCount and returns its name,
// which the caller adds to its model lists. Fields are split at every comma,
// without trimming; the count is the leading number of field 1 rounded halves
// to even. Throws std::invalid_argument for fewer than three fields and
// std::length_error when the catalogue is full.
std::string AddTerm(FitState& state, std::string_view registration);

// Name of catalogue entry `index` (0..23): field 0 of its registration.
std::string_view CatalogName(int index);

// The entry whose name equals `name` exactly (case and blanks count), or
// Missing.
TermKind FindTerm(std::string_view name);

// The current model with each term's catalogue entry looked up once, so that
// evaluating it compares no strings. Terms are used from index 1.
struct ModelTerm {
  TermKind kind = TermKind::Missing;
  int32_t start = 1;  // index in the parameter vector of the term's first parameter
};
struct Model {
  int32_t nTerms = 0;
  std::array<ModelTerm, kMaxTerms + 1> terms{};
};

// Resolves NTerms, TermName and TermStart. A term whose parameters would not
// fit in a parameter vector counts as Missing.
Model ResolveModel(const FitState& state);

// Sentinels of an evaluation.
inline constexpr double kFailedEvaluation = 1.0;       // a failing power ends the evaluation
inline constexpr double kMissingFunctionValue = 1e20;  // an unknown term name
inline constexpr std::string_view kMissingFunctionMessage = "Missing function";

// The model value at x for the 1-based parameter vector p (at least
// kMaxParams + 1 long, so that every term can read all its slots). An unknown
// term shows "Missing function" at every call and gives 1e20; a failing power
// gives 1.0.
double EvalFunction(const Model& model, std::span<const double> p, double x, Dialogs& dialogs);

}  // namespace kalvory
