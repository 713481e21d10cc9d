// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/fit_state.h"
#include "fit/catalog.h"

namespace kalvory {

// A model of the catalogue as the analysis works with it: its value with the
// catalogue's own evaluation (so that residuals are the fit's), its gradient
// in the parameters and its slope in x. Parameter vectors are ParamVectors,
// used from index 1 as in the fit.
class Curve {
 public:
  // The model summing the catalogue entries of these names, in order, with
  // parameters lettered on as the window letters them. Throws
  // std::invalid_argument for no terms, more than kMaxTerms, or a name that is
  // not in the catalogue (the message names it).
  explicit Curve(std::span<const std::string> termNames);

  // The model of a fit state (TermName 1..NTerms); throws as above, and when
  // the state's NParams is not the model's parameter count.
  static Curve OfState(const FitState& state);

  int ParamCount() const { return paramCount_; }
  // True for the window's model: the sensor's sigmoid as the one term.
  bool IsSigmoid() const;
  const std::vector<std::string>& TermNames() const { return termNames_; }
  // "I(R,min)", "I(R,max)", "pH0", "dpH" for the sigmoid; else "a", "b", ...
  const std::vector<std::string>& ParameterNames() const { return parameterNames_; }
  // "y = " and the terms' markups, as the window's equation shows it.
  const std::string& EquationText() const { return equationText_; }

  // The model value at x, exactly as the fit evaluates it (a failing power
  // gives 1.0).
  double Value(const ParamVector& p, double x) const;

  // The partial derivatives of the model value in parameters 1..ParamCount()
  // at x, into gradient[1..]. Analytic for the sigmoid, central differences
  // for the other terms; a term whose power fails near p gives NaN.
  void Gradient(const ParamVector& p, double x, ParamVector& gradient) const;

  // The length in pH over which a term of the model can turn back: a
  // periodic term's half period, a bell's width; infinite when no term
  // oscillates or bends back (a sum of such terms turns on the scale of its
  // smallest). A check of monotonicity must sample finer than this.
  double TurnScale(const ParamVector& p) const;
  // The derivative of the model value in x (the sigmoid's analytically).
  double Slope(const ParamVector& p, double x) const;

 private:
  Model model_;
  std::array<int32_t, kMaxTerms + 1> termParamCount_{};  // 1..nTerms
  int paramCount_ = 0;
  std::vector<std::string> termNames_;
  std::vector<std::string> parameterNames_;
  std::string equationText_;
};

}  // namespace kalvory
