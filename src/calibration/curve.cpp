// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "base/dialogs.h"
#include "base/text.h"
#include "fit/model_builder.h"
#include "fit/sigmoid_derivatives.h"
#include "fit/term_dispatch.h"

namespace kalvory {
namespace {

// The step of a central difference relative to the variable's size: the cube
// root of the machine epsilon balances the formula's truncation error against
// the rounding error of the two evaluations.
const double kRelativeStep = std::cbrt(std::numeric_limits<double>::epsilon());

constexpr std::array<const char*, 4> kSigmoidParameterNames = {"I(R,min)", "I(R,max)", "pH0",
                                                               "dpH"};

// The step of a central difference at v. The quotient divides by the
// distance between the two rounded points, not by 2h.
double StepAt(double v) {
  return kRelativeStep * std::max(std::fabs(v), 1.0);
}

// The value of one term, NaN when it fails.
double TermValue(TermKind kind, const double* q, double x) {
  double value = 0.0;
  if (!terms::ValueOf(kind, q, x, value)) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

}  // namespace

Curve::Curve(std::span<const std::string> termNames)
    : termNames_(termNames.begin(), termNames.end()) {
  if (termNames.empty()) throw std::invalid_argument("The model has no terms.");
  if (termNames.size() > static_cast<size_t>(kMaxTerms)) {
    throw std::invalid_argument("The model has more than " + std::to_string(kMaxTerms) + " terms.");
  }
  // The model is built as the window builds it, so that parameter starts
  // and the equation are the window's.
  FitState scratch;
  SetUpSigmoidModel(scratch);
  std::vector<TermChoice> choices;
  for (const std::string& name : termNames) {
    const TermKind kind = FindTerm(name);
    if (kind == TermKind::Missing) {
      throw std::invalid_argument(Quoted(Excerpt(name)) + " is not a model of the catalogue.");
    }
    choices.push_back({static_cast<int32_t>(kind), name});
  }
  scratch.NTerms = static_cast<int32_t>(choices.size());
  const std::vector<int32_t> counts = RebuildModel(scratch, choices);
  model_ = ResolveModel(scratch);
  for (size_t i = 0; i < counts.size(); ++i) termParamCount_[i + 1] = counts[i];
  paramCount_ = scratch.NParams;
  equationText_ = scratch.EquationText;
  for (int j = 1; j <= paramCount_; ++j) {
    parameterNames_.push_back(IsSigmoid() ? kSigmoidParameterNames[static_cast<size_t>(j - 1)]
                                          : std::string(1, static_cast<char>('a' + j - 1)));
  }
}

Curve Curve::OfState(const FitState& state) {
  if (state.NTerms < 0 || state.NTerms > kMaxTerms) {
    throw std::invalid_argument("The model has an invalid number of terms.");
  }
  const Curve curve(
      std::span(state.TermName).subspan(1, static_cast<size_t>(std::max(state.NTerms, 0))));
  if (curve.ParamCount() != state.NParams) {
    throw std::invalid_argument("The model's parameter count does not match its terms.");
  }
  return curve;
}

bool Curve::IsSigmoid() const {
  return model_.nTerms == 1 && model_.terms[1].kind == TermKind::Sigmoid;
}

double Curve::Value(const ParamVector& p, double x) const {
  // The evaluation shows a message only for a term name outside the
  // catalogue, which a Curve never holds.
  SilentDialogs silent;
  return EvalFunction(model_, p, x, silent);
}

void Curve::Gradient(const ParamVector& p, double x, ParamVector& gradient) const {
  for (int i = 1; i <= model_.nTerms; ++i) {
    const ModelTerm& term = model_.terms[static_cast<size_t>(i)];
    const double* q = p.data() + term.start;
    double* g = gradient.data() + term.start;
    if (term.kind == TermKind::Sigmoid) {
      SigmoidGradient(q, x, g);
      continue;
    }
    std::array<double, 4> shifted = {q[0], q[1], q[2], q[3]};
    for (int k = 0; k < termParamCount_[static_cast<size_t>(i)]; ++k) {
      const double h = StepAt(q[k]);
      shifted[k] = q[k] + h;
      const double up = TermValue(term.kind, shifted.data(), x);
      const double upAt = shifted[k];
      shifted[k] = q[k] - h;
      const double down = TermValue(term.kind, shifted.data(), x);
      g[k] = (up - down) / (upAt - shifted[k]);
      shifted[k] = q[k];
    }
  }
}

double Curve::TurnScale(const ParamVector& p) const {
  double scale = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= model_.nTerms; ++i) {
    const ModelTerm& term = model_.terms[static_cast<size_t>(i)];
    const double* q = p.data() + term.start;  // the term's a, b, c, d
    switch (term.kind) {
      case TermKind::Sine:
      case TermKind::Cosine:
      case TermKind::SinePower:
      case TermKind::CosinePower:
        // Sin(bx + c) turns every pi/|b|.
        scale = std::min(scale, std::numbers::pi / std::fabs(q[1]));
        break;
      case TermKind::Gaussian:
        // The bell turns at b and bends within |c| of it.
        scale = std::min(scale, std::fabs(q[2]));
        break;
      default:
        break;
    }
  }
  return scale;
}

double Curve::Slope(const ParamVector& p, double x) const {
  double slope = 0.0;
  for (int i = 1; i <= model_.nTerms; ++i) {
    const ModelTerm& term = model_.terms[static_cast<size_t>(i)];
    const double* q = p.data() + term.start;
    if (term.kind == TermKind::Sigmoid) {
      slope += SigmoidSlope(q, x);
      continue;
    }
    const double h = StepAt(x);
    const double up = x + h;
    const double down = x - h;
    slope += (TermValue(term.kind, q, up) - TermValue(term.kind, q, down)) / (up - down);
  }
  return slope;
}

}  // namespace kalvory
