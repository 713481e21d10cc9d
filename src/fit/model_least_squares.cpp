// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/model_least_squares.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "fit/model_builder.h"
#include "fit/sigmoid_derivatives.h"
#include "fit/sigmoid_start.h"
#include "fit/sum_sq.h"
#include "fit/terms.h"

namespace kalvory {
namespace {

LeastSquaresResult Refused(std::span<const double> start, std::string message) {
  LeastSquaresResult result;
  result.params.assign(start.begin(), start.end());
  result.message = std::move(message);
  return result;
}

// Why the points cannot be fitted at all; empty when they can.
std::string PointsProblem(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) throw std::invalid_argument("x and y must have one value a point");
  for (size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
      return "Point " + std::to_string(i + 1) +
             " has a pH or raw value that is not a finite number";
    }
  }
  return {};
}

bool IsSigmoidAlone(const Model& model) {
  return model.nTerms == 1 && model.terms[1].kind == TermKind::Sigmoid;
}

// The model's evaluation from parameters in model order from index 0, into
// the catalogue's parameter vector, which is used from index 1.
class ModelResiduals {
 public:
  ModelResiduals(const Model& model, std::span<const double> x, std::span<const double> y)
      : model_(model), x_(x), y_(y) {}

  void Evaluate(const Eigen::VectorXd& theta, Eigen::VectorXd& residuals) const {
    const ParamVector p = ToParamVector(theta);
    for (size_t i = 0; i < x_.size(); ++i) {
      residuals(static_cast<Eigen::Index>(i)) = EvalFunction(model_, p, x_[i], silent_) - y_[i];
    }
  }

  static ParamVector ToParamVector(const Eigen::VectorXd& theta) {
    ParamVector p{};
    std::copy(theta.begin(), theta.end(), p.begin() + 1);
    return p;
  }

 private:
  const Model& model_;
  std::span<const double> x_;
  std::span<const double> y_;
  // The evaluation speaks only for a term outside the catalogue, which is
  // refused before the fit.
  mutable SilentDialogs silent_;
};

// The sigmoid alone: its value as the catalogue gives it and its derivatives
// from the same exponential, in one pass over the points.
class SigmoidResiduals final : public FourParameterResiduals {
 public:
  SigmoidResiduals(std::span<const double> x, std::span<const double> y) : x_(x), y_(y) {}

  int Residuals() const override { return static_cast<int>(x_.size()); }

  // Three passes, so that the arithmetic around the exponentials runs on
  // whole vectors: z into the last column, the exponentials into the first
  // two, then everything from them.
  void Evaluate(const double* theta, double* residuals, double* jacobian) const override {
    const double a = theta[0];
    const double b = theta[1];
    const double c = theta[2];
    const double d = theta[3];
    const double* const x = x_.data();
    const double* const y = y_.data();
    const size_t count = x_.size();
    double* const dA = jacobian;
    double* const dB = jacobian + count;
    double* const dC = jacobian + 2 * count;
    double* const dD = jacobian + 3 * count;
    for (size_t i = 0; i < count; ++i) dD[i] = (x[i] - c) / d;
    for (size_t i = 0; i < count; ++i) {
      const double z = dD[i];
      // e^z for the value; the derivatives take e^-|z|, which is e^z itself
      // below pH0. Above, 1/e^z would differ from it in the last bit, and on
      // a flat optimum that moves the fit's end by far more than a bit.
      dA[i] = std::exp(z);
      dB[i] = z < 0.0 ? dA[i] : std::exp(-z);
    }
    for (size_t i = 0; i < count; ++i) {
      const double z = dD[i];
      const double e = dA[i];
      const double w = dB[i];
      // terms::Value<Sigmoid>, which EvalFunction adds to 0.
      residuals[i] = (a - b) / (e + 1.0) + b + terms::kTiny - y[i];
      // SigmoidGradient's arithmetic, operation for operation.
      const double small = w / (1.0 + w);
      const double large = 1.0 / (1.0 + w);
      const double q = z >= 0.0 ? small : large;
      const double oneMinusQ = z >= 0.0 ? large : small;
      const double qq = q * oneMinusQ;
      const double spread = qq == 0.0 ? 0.0 : (a - b) * qq / d;
      dA[i] = q;
      dB[i] = oneMinusQ;
      dC[i] = spread;
      dD[i] = spread == 0.0 ? 0.0 : spread * z;
    }
  }

 private:
  std::span<const double> x_;
  std::span<const double> y_;
};

// Any other model: the general fit, with forward differences.
LeastSquaresResult FitOtherModel(const Model& model, int nParams, std::span<const double> x,
                                 std::span<const double> y, std::span<const double> start,
                                 const LeastSquaresOptions& options) {
  const ModelResiduals residuals(model, x, y);
  ResidualFunction function;
  function.parameters = nParams;
  function.residuals = static_cast<int>(x.size());
  function.evaluate = [&residuals](const Eigen::VectorXd& theta, Eigen::VectorXd& r) {
    residuals.Evaluate(theta, r);
  };
  return LeastSquaresFit(function, std::vector<double>(start.begin(), start.end()), options);
}

}  // namespace

LeastSquaresResult FitModelLeastSquares(const Model& model, int nParams, std::span<const double> x,
                                        std::span<const double> y, std::span<const double> start,
                                        const LeastSquaresOptions& options) {
  if (nParams > kMaxParams || start.size() < static_cast<size_t>(std::max(nParams, 0))) {
    throw std::invalid_argument("a start value is needed for each of at most 20 parameters");
  }
  if (nParams < 1) return Refused({}, "The model has no parameters to fit");
  start = start.first(static_cast<size_t>(nParams));
  if (std::string problem = PointsProblem(x, y); !problem.empty()) {
    return Refused(start, std::move(problem));
  }
  const auto terms = std::span(model.terms).subspan(1, static_cast<size_t>(model.nTerms));
  if (model.nTerms < 1 || std::any_of(terms.begin(), terms.end(), [](const ModelTerm& term) {
        return term.kind == TermKind::Missing;
      })) {
    return Refused(start, std::string(kMissingFunctionMessage));
  }

  LeastSquaresResult result;
  if (IsSigmoidAlone(model) && model.terms[1].start == 1 && nParams == kSlotsPerTerm) {
    result = LeastSquaresFit(SigmoidResiduals(x, y), {start[0], start[1], start[2], start[3]},
                             options);
  } else {
    result = FitOtherModel(model, nParams, x, y, start, options);
  }
  if (result.stop != LeastSquaresStop::Refused) {
    SilentDialogs silent;
    ParamVector p{};
    std::copy(result.params.begin(), result.params.end(), p.begin() + 1);
    result.sumOfSquares = SumSqObjective(x, y, model, silent)(p);
  }
  return result;
}

LeastSquaresResult FitSigmoidLeastSquares(std::span<const double> x, std::span<const double> y,
                                          const LeastSquaresOptions& options) {
  if (std::string problem = PointsProblem(x, y); !problem.empty()) return Refused({}, problem);
  if (x.size() < static_cast<size_t>(kSlotsPerTerm)) {
    return Refused({}, TooFewPointsMessage(static_cast<int>(x.size()), kSlotsPerTerm));
  }
  const SigmoidStart start = SelfStartSigmoid(x, y);
  if (!start.params) return Refused({}, start.problem);
  Model sigmoid;
  sigmoid.nTerms = 1;
  sigmoid.terms[1] = {TermKind::Sigmoid, 1};
  return FitModelLeastSquares(sigmoid, kSlotsPerTerm, x, y, *start.params, options);
}

LeastSquaresResult FitStateLeastSquares(const FitState& state,
                                        std::optional<std::span<const double>> initial,
                                        const LeastSquaresOptions& options) {
  const std::span<const double> x = StatePoints(state.XData, state.NData);
  const std::span<const double> y = StatePoints(state.YData, state.NData);
  const Model model = ResolveModel(state);
  if (initial) {
    if (initial->size() <= static_cast<size_t>(std::max(state.NParams, 0))) {
      throw std::invalid_argument("an initial value is needed for every parameter");
    }
    return FitModelLeastSquares(model, state.NParams, x, y, initial->subspan(1), options);
  }
  if (!IsSigmoidAlone(model)) {
    return Refused({}, "This model has no self-start: give initial values for its parameters");
  }
  return FitSigmoidLeastSquares(x, y, options);
}

}  // namespace kalvory
